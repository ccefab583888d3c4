#include <mosa_io/result_json.hpp>
