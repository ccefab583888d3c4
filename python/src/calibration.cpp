// Calibration databases and the entry that builds one.

#include <cstddef>
#include <string>
#include <variant>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {
namespace {

// Why calibrate_profiles built no database, carrying the library's constant message.
class CalibrationFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The calibration partial of every profile of a Python iterable (ProfileReport or
// ColumnarProfile), merged in their order: calibration_database of it is calibrate_profiles of
// them all. Each profile is measured in place with the GIL released.
mosa_profile::CalibrationPartial merged_partials(py::handle reports) {
  if (PyUnicode_Check(reports.ptr()) || !py::isinstance<py::iterable>(reports)) {
    throw py::type_error("reports: expected a list, found " + type_name(reports));
  }
  mosa_profile::CalibrationPartial merged;
  std::size_t index = 0;
  for (const py::handle item : reports) {
    const std::string name = "reports[" + std::to_string(index++) + "]";
    merged = analyse_profile(item, name.c_str(), [&merged](const auto& profile) {
      return mosa_profile::merged_calibration(merged, mosa_profile::calibration_partial(profile));
    });
  }
  return merged;
}

}  // namespace

void bind_calibration(py::module_& module) {
  py::register_exception<CalibrationFailure>(module, "CalibrationError", PyExc_ValueError);

  bind_record<CalibrationKey>(module,
                              "What one measurement describes: a kernel and its "
                              "semantic metadata.");
  bind_record<CalibrationMeasurement>(
      module, "Per-invocation cycle statistics of one key (lower nearest-rank percentiles).");
  bind_record_list<CalibrationMeasurement>(module, "CalibrationMeasurementList");
  bind_record<CalibrationDatabase>(module, "A calibration database of one target and build.");

  module.def(
      "calibrate_profiles",
      [](py::handle reports, const std::string& target, const std::string& build_id) {
        const mosa_profile::CalibrationPartial partial = merged_partials(reports);
        mosa_profile::CalibrationResult result;
        {
          const py::gil_scoped_release release;
          result = mosa_profile::calibration_database(partial, target, build_id);
        }
        if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&result)) {
          throw CalibrationFailure(std::string(error->message));
        }
        return std::get<CalibrationDatabase>(std::move(result));
      },
      py::arg("reports"), py::arg("target"), py::arg("build_id"),
      "The calibration database of the reports (ProfileReport or ColumnarProfile, read in "
      "place), or CalibrationError (\"at least one profile is "
      "required\", \"profile clock frequencies differ\").");
}

}  // namespace mosa_python
