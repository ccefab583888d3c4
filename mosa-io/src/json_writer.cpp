#include <mosa_io/json_writer.hpp>
