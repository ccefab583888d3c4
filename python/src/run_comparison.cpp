// What changed between two runs.

#include <cstdint>
#include <vector>

#include "binder.hpp"
#include "module.hpp"

namespace mosa_python {

// Registers the comparison records and the functions that compare two query reports, two sets of
// them, or two calibration databases.
void bind_run_comparison(py::module_& module) {
  bind_enumeration<mosa_profile::Presence>(
      module, "Which of the two compared results hold an entry; texts: both, before, after.");
  bind_record<GroupComparison>(
      module, "One group name of either report, before and after, with the differences.");
  bind_record_list<GroupComparison>(module, "GroupComparisonList");
  bind_record<QueryReportComparison>(module, "Two query reports side by side.");
  bind_record<CalibrationKeyComparison>(
      module, "One calibration key of either database, before and after.");
  bind_record_list<CalibrationKeyComparison>(module, "CalibrationKeyComparisonList");
  bind_record<CalibrationComparison>(module, "Two calibration databases side by side.");

  module.def(
      "compare_query_reports",
      [](const QueryReport& before, const QueryReport& after) {
        // pybind11 has already converted both arguments to C++ references before the body runs. So
        // the GIL can be released for the comparison while the Python arguments keep the reports
        // alive.
        const py::gil_scoped_release release;
        return mosa_profile::compare_query_reports(before, after);
      },
      py::arg("before"), py::arg("after"),
      "The groups of two reports matched by name, largest |delta_phase_cycles| first.");
  module.def(
      "exceeds_threshold",
      [](const GroupComparison& group, py::handle percent, py::handle after_span_cycles) {
        // The numbers arrive as plain handles and go through from_python, so a bad value's error
        // names percent or after_span_cycles. This call keeps the GIL.
        return mosa_profile::exceeds_threshold(
            group, from_python<double>(percent, "percent"),
            from_python<std::uint64_t>(after_span_cycles, "after_span_cycles"));
      },
      py::arg("group"), py::arg("percent"), py::arg("after_span_cycles"),
      "Whether the group grew (or appeared) by more than `percent` percent.");
  bind_record<GroupSetComparison>(
      module,
      "One group name of either set of runs: per set its run count and the minimum, median and "
      "maximum of its phase and work cycles across those runs, and the change of the medians.");
  bind_record_list<GroupSetComparison>(module, "GroupSetComparisonList");
  bind_record<QueryReportSetComparison>(module, "The query reports of two sets of runs compared.");
  // A lower median of an even count takes the smaller middle value: phase cycles 10, 20, 30 and 40
  // across four runs give 20.
  module.def(
      "compare_query_report_sets",
      [](py::handle before, py::handle after) {
        // Both lists become vectors of QueryReport values before the release, because from_python
        // reads Python objects and needs the GIL.
        const auto before_reports = from_python<std::vector<QueryReport>>(before, "before");
        const auto after_reports = from_python<std::vector<QueryReport>>(after, "after");
        const py::gil_scoped_release release;
        return mosa_profile::compare_query_report_sets(before_reports, after_reports);
      },
      py::arg("before"), py::arg("after"),
      "The groups of two lists of query reports matched by name, largest "
      "|delta_median_phase_cycles| first; medians are lower medians across the runs holding the "
      "group.");
  // This is a second overload of exceeds_threshold. pybind11 tries overloads in registration
  // order, and percent and after_span_cycles are plain handles, so the type of group alone picks
  // GroupComparison or GroupSetComparison.
  module.def(
      "exceeds_threshold",
      [](const GroupSetComparison& group, py::handle percent, py::handle after_span_cycles) {
        return mosa_profile::exceeds_threshold(
            group, from_python<double>(percent, "percent"),
            from_python<std::uint64_t>(after_span_cycles, "after_span_cycles"));
      },
      py::arg("group"), py::arg("percent"), py::arg("after_span_cycles"),
      "Whether the group's median grew (or appeared) by more than `percent` percent; "
      "after_span_cycles is the after set's median profile span.");
  module.def(
      "compare_calibrations",
      [](const CalibrationDatabase& before, const CalibrationDatabase& after) {
        const py::gil_scoped_release release;
        return mosa_profile::compare_calibrations(before, after);
      },
      py::arg("before"), py::arg("after"),
      "The measurements of two databases matched by key, in calibration key order.");
  module.def(
      "presence_name",
      [](mosa_profile::Presence presence) {
        // presence_name's result is copied into a std::string, which pybind11 returns as a Python
        // str.
        return std::string(mosa_profile::presence_name(presence));
      },
      py::arg("presence"), "\"both\", \"before\" or \"after\".");
}

}  // namespace mosa_python
