#include <mosa_io/file_bytes.hpp>
