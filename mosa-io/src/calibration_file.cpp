#include <mosa_io/calibration_file.hpp>
