#pragma once

// The parts of the module, one per subject; module.cpp calls them in dependency order.

#include <filesystem>
#include <pybind11/pybind11.h>

namespace mosa_python {

void bind_profile_records(pybind11::module_& module);
void bind_primitives(pybind11::module_& module);
void bind_query(pybind11::module_& module);
void bind_exchanges(pybind11::module_& module);
void bind_calibration(pybind11::module_& module);
void bind_wait_states(pybind11::module_& module);
void bind_tile_activity(pybind11::module_& module);
void bind_run_comparison(pybind11::module_& module);
void bind_files(pybind11::module_& module);
void bind_frames(pybind11::module_& module);
void bind_columnar_profile(pybind11::module_& module);

// A str or an os.PathLike, as a path; TypeError for anything else.
std::filesystem::path path_from_python(pybind11::handle value);

}  // namespace mosa_python
