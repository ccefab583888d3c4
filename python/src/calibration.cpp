// Calibration databases and the entry that builds one.

#include <string>
#include <variant>
#include <vector>

#include "binder.hpp"
#include "module.hpp"

namespace mosa_python {
namespace {

// Why calibrate_profiles built no database, carrying the library's constant message.
class CalibrationFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reports of a Python list, copied for the library, which reads them as one contiguous list.
std::vector<ProfileReport> reports_from_python(py::handle reports) {
  if (PyUnicode_Check(reports.ptr()) || !py::isinstance<py::iterable>(reports)) {
    throw py::type_error("reports: expected a list, found " + type_name(reports));
  }
  // Held references keep every report alive while the copies are taken without the GIL.
  std::vector<py::object> held;
  for (const py::handle item : reports) {
    if (!py::isinstance<ProfileReport>(item)) {
      throw py::type_error("reports[" + std::to_string(held.size()) +
                           "]: expected ProfileReport, found " + type_name(item));
    }
    held.push_back(py::reinterpret_borrow<py::object>(item));
  }
  std::vector<const ProfileReport*> pointers;
  for (const py::object& item : held) pointers.push_back(&item.cast<const ProfileReport&>());
  const py::gil_scoped_release release;
  std::vector<ProfileReport> copies;
  copies.reserve(pointers.size());
  for (const ProfileReport* report : pointers) copies.push_back(*report);
  return copies;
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
        const std::vector<ProfileReport> copies = reports_from_python(reports);
        mosa_profile::CalibrationResult result;
        {
          const py::gil_scoped_release release;
          result = mosa_profile::calibrate_profiles(copies, target, build_id);
        }
        if (const auto* error = std::get_if<mosa_profile::CalibrationError>(&result)) {
          throw CalibrationFailure(std::string(error->message));
        }
        return std::get<CalibrationDatabase>(std::move(result));
      },
      py::arg("reports"), py::arg("target"), py::arg("build_id"),
      "The calibration database of the reports, or CalibrationError (\"at least one profile is "
      "required\", \"profile clock frequencies differ\").");
}

}  // namespace mosa_python
