#include <mosa_io/profile_file.hpp>
