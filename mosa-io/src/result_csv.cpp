#include <mosa_io/result_csv.hpp>
