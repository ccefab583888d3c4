/*
 * Defines the Python extension module _core: it sets the module docstring and calls each subject's
 * binder once at import. The order matters, because bind_frames attaches methods through
 * py::type::of to classes that earlier binders must already have registered.
 */
#include "module.hpp"

PYBIND11_MODULE(_core, module) {
  module.doc() =
      "Analyses of execution profiles of a many-tile, bulk-synchronous processor: the C++ library "
      "mosa_profile with its records, entries and pandas views of its results.";
  mosa_python::bind_profile_records(module);
  mosa_python::bind_primitives(module);
  mosa_python::bind_query(module);
  mosa_python::bind_exchanges(module);
  mosa_python::bind_calibration(module);
  mosa_python::bind_wait_states(module);
  mosa_python::bind_tile_activity(module);
  mosa_python::bind_run_comparison(module);
  mosa_python::bind_frames(module);
  mosa_python::bind_files(module);
  mosa_python::bind_columnar_profile(module);
}
