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
  // A str is itself iterable, so it is refused first; otherwise "abc" would be walked as three
  // one-character items and fail with a per-item error instead of this one.
  if (PyUnicode_Check(reports.ptr()) || !py::isinstance<py::iterable>(reports)) {
    throw py::type_error("reports: expected a list, found " + type_name(reports));
  }
  // Starts as a default partial, so an empty iterable returns it unchanged; whether that is an
  // error is left to calibration_database in finished_database.
  mosa_profile::CalibrationPartial merged;
  std::size_t index = 0;
  for (const py::handle item : reports) {
    // The item's path for error messages: the third item is named "reports[2]", so a wrong type
    // points at the exact element.
    const std::string name = "reports[" + std::to_string(index++) + "]";
    // Each item's partial is folded into the running result in iteration order; for items a, b, c
    // the result is merged(merged(merged(default, a), b), c). analyse_profile passes the item in
    // its own form, ProfileReport or ColumnarProfile, to the generic lambda.
    merged = analyse_profile(item, name.c_str(), [&merged](const auto& profile) {
      return mosa_profile::merged_calibration(merged, mosa_profile::calibration_partial(profile));
    });
  }
  return merged;
}

// The database of `partial`, or CalibrationFailure with the library's message.
CalibrationDatabase finished_database(const mosa_profile::CalibrationPartial& partial,
                                      const std::string& target, const std::string& build_id) {
  // Declared outside the released scope so that the result survives it and the error below is
  // raised with the GIL held again.
  mosa_profile::CalibrationResult result;
  {
    const py::gil_scoped_release release;
    // Only the pure C++ computation runs without the GIL.
    result = mosa_profile::calibration_database(partial, target, build_id);
  }
  // An error alternative becomes CalibrationFailure, which bind_calibration registers as the
  // Python CalibrationError, a subclass of ValueError.
  if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&result)) {
    throw CalibrationFailure(std::string(error->message));
  }
  // Moves the database out of the result instead of copying it.
  return std::get<CalibrationDatabase>(std::move(result));
}

}  // namespace

void bind_calibration(py::module_& module) {
  // Registered before the functions below, so a CalibrationFailure thrown by any of them reaches
  // Python as CalibrationError and can also be caught as ValueError.
  py::register_exception<CalibrationFailure>(module, "CalibrationError", PyExc_ValueError);

  bind_record<CalibrationKey>(module,
                              "What one measurement describes: a kernel and its "
                              "semantic metadata.");
  bind_record<CalibrationMeasurement>(
      module, "Per-invocation cycle statistics of one key (lower nearest-rank percentiles).");
  bind_record_list<CalibrationMeasurement>(module, "CalibrationMeasurementList");
  bind_record<CalibrationDatabase>(module, "A calibration database of one target and build.");

  bind_record<CalibrationValueCount>(module, "A number of equal normalised values of one key.");
  bind_record_list<CalibrationValueCount>(module, "CalibrationValueCountList");
  bind_record<CalibrationKeyValues>(
      module, "Every normalised value of one key, distinct values with their counts, ascending.");
  bind_record_list<CalibrationKeyValues>(module, "CalibrationKeyValuesList");
  bind_record<CalibrationPartial>(
      module,
      "The calibration of some profiles, per key its values with their counts: it merges "
      "exactly with that of other profiles (merged_calibration) and finishes into their "
      "database (calibration_database).");

  module.def(
      "calibrate_profiles",
      [](py::handle reports, const std::string& target, const std::string& build_id) {
        // The partials are merged first, and only then is the database finished, so this call
        // gives the same database as calibration_database over merged_calibration of each
        // profile's calibration_partial.
        return finished_database(merged_partials(reports), target, build_id);
      },
      py::arg("reports"), py::arg("target"), py::arg("build_id"),
      "The calibration database of the reports (ProfileReport or ColumnarProfile, read in "
      "place), or CalibrationError (\"at least one profile is "
      "required\", \"profile clock frequencies differ\").");
  module.def(
      "calibration_partial",
      [](py::handle profile) {
        // The generic lambda is instantiated for both forms of profile, so the library call
        // matching a report or a columnar profile is chosen at compile time.
        return analyse_profile(profile, "profile", [](const auto& columns_or_report) {
          return mosa_profile::calibration_partial(columns_or_report);
        });
      },
      py::arg("profile"),
      "The CalibrationPartial of one profile (a ProfileReport or a ColumnarProfile, read in "
      "place): profiles 1, its clock, its measured values by key.");
  module.def(
      "merged_calibration",
      [](const CalibrationPartial& left, const CalibrationPartial& right) {
        // Both partials were converted before the lambda runs and are only read, so the merge
        // touches no Python object while the GIL is released.
        const py::gil_scoped_release release;
        return mosa_profile::merged_calibration(left, right);
      },
      py::arg("left"), py::arg("right"),
      "The partial of the profiles of both; exact, associative and commutative.");
  // Bound directly: pybind11 converts partial, target and build_id before finished_database runs,
  // and finished_database releases the GIL itself.
  module.def("calibration_database", &finished_database, py::arg("partial"), py::arg("target"),
             py::arg("build_id"),
             "The database of a partial, equal to calibrate_profiles over its profiles, or "
             "CalibrationError (\"at least one profile is required\", \"profile clock "
             "frequencies differ\").");
}

}  // namespace mosa_python
