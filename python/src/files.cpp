// Profile files and calibration databases on disk, in the formats of the command line, and the
// JSON of the result records.

#include <filesystem>
#include <string>

#include <mosa_io/calibration_file.hpp>
#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/comparison_json.hpp>
#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>
#include <mosa_io/result_json.hpp>

#include "binder.hpp"
#include "module.hpp"

namespace mosa_python {
// PyOS_FSPath returns a new reference, which reinterpret_steal adopts: a str, the result of
// __fspath__, or bytes. For example, pathlib.Path("run.json") becomes "run.json", while
// b"run.json" passes PyOS_FSPath but is rejected below.
std::filesystem::path path_from_python(py::handle value) {
  const auto path = py::reinterpret_steal<py::object>(PyOS_FSPath(value.ptr()));
  // A null result means Python has already set an exception, such as a TypeError for an int; that
  // exception is raised as it stands.
  if (!path) throw py::error_already_set();
  // Bytes paths are refused, so every path reaching std::filesystem came from a str.
  if (!PyUnicode_Check(path.ptr())) {
    throw py::type_error("path: expected a str or os.PathLike, found " + type_name(path));
  }
  return std::filesystem::path(path.cast<std::string>());
}

void bind_files(py::module_& module) {
  // A mosa_io::FileError thrown by any entry below reaches Python as ProfileFileError, carrying
  // its message.
  py::register_exception<mosa_io::FileError>(module, "ProfileFileError");

  module.def(
      "load_profile",
      [](py::handle path) {
        // The path is converted while the GIL is held, and the GIL is released only for the disk
        // work that follows.
        const std::filesystem::path file = path_from_python(path);
        const py::gil_scoped_release release;
        return mosa_io::load_profile(file);
      },
      py::arg("path"),
      "The profile in the file: a columnar file (told by its first bytes) or JSON "
      "(gzip-compressed when the name ends in .gz). A bad file raises ProfileFileError with the "
      "command line's message, e.g. FILE:LINE:COL: member.path: expected ..., found ...");
  module.def(
      "save_profile",
      [](const ProfileReport& report, py::handle path) {
        const std::filesystem::path file = path_from_python(path);
        const py::gil_scoped_release release;
        // Only the final extension is compared. "run.mosa" is written columnar, while
        // "run.mosa.gz" has extension ".gz" and is written as gzip-compressed JSON.
        if (file.extension() == ".mosa") {
          mosa_io::save_columnar_profile(report, file);
        } else {
          mosa_io::save_profile(report, file);
        }
      },
      py::arg("report"), py::arg("path"),
      "Writes the profile file: columnar when the name ends in .mosa, JSON otherwise "
      "(gzip-compressed when the name ends in .gz); on any fault nothing is written.");
  module.def(
      "load_calibration",
      [](py::handle path) {
        const std::filesystem::path file = path_from_python(path);
        const py::gil_scoped_release release;
        return mosa_io::load_calibration(file);
      },
      py::arg("path"), "The calibration database in the JSON file the command line writes.");
  module.def(
      "save_calibration",
      [](const CalibrationDatabase& database, py::handle path) {
        const std::filesystem::path file = path_from_python(path);
        const py::gil_scoped_release release;
        mosa_io::save_calibration(database, file);
      },
      py::arg("database"), py::arg("path"),
      "Writes the calibration database as the command line's JSON.");

  // The to_json overloads share one docstring. pybind11 tries them in this order and calls the
  // first one whose argument converts to the declared record type.
  const char* to_json_doc = "The record as the command line's JSON document.";
  module.def(
      "to_json", [](const QueryReport& report) { return mosa_io::to_json(report); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json",
      [](const std::vector<ExchangeBoundary>& boundaries) { return mosa_io::to_json(boundaries); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json", [](const ExchangeActivitySummary& summary) { return mosa_io::to_json(summary); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json", [](const CalibrationDatabase& database) { return mosa_io::to_json(database); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json", [](const WaitStateReport& report) { return mosa_io::to_json(report); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json",
      [](const QueryReportComparison& comparison) { return mosa_io::to_json(comparison); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json",
      [](const CalibrationComparison& comparison) { return mosa_io::to_json(comparison); },
      py::arg("result"), to_json_doc);
  module.def(
      "to_json",
      [](const QueryReportSetComparison& comparison) { return mosa_io::to_json(comparison); },
      py::arg("result"), to_json_doc);
}

}  // namespace mosa_python
