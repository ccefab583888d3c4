// Cycle arithmetic, the time origin and step classification.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {
namespace {

// An Interval, or a pair (start, end) of positions.
Interval interval_from_python(py::handle value, const std::string& path) {
  // An Interval instance is used as it is. Otherwise only a tuple of length two is accepted: (3,
  // 9) gives Interval{3, 9}, while the list [3, 9] fails.
  if (py::isinstance<Interval>(value)) return value.cast<const Interval&>();
  if (py::isinstance<py::tuple>(value) && py::len(value) == 2) {
    const auto pair = py::reinterpret_borrow<py::tuple>(value);
    return {.start = from_python<std::uint64_t>(pair[0], path + ".start"),
            .end = from_python<std::uint64_t>(pair[1], path + ".end")};
  }
  // path names the failing item in the message, for example intervals[2], or intervals[2].start
  // for a bad start value.
  throw py::type_error(path + ": expected Interval or a pair (start, end), found " +
                       type_name(value));
}

std::vector<Interval> intervals_from_python(py::handle value) {
  // A str is refused explicitly because it is iterable. Any other iterable is walked, so a bare
  // pair (3, 9) fails at intervals[0], since 3 is neither an Interval nor a pair.
  if (PyUnicode_Check(value.ptr()) || !py::isinstance<py::iterable>(value)) {
    throw py::type_error("intervals: expected a list, found " + type_name(value));
  }
  std::vector<Interval> intervals;
  for (const py::handle item : value) {
    // The index in the path is the number of intervals already converted, which equals the
    // position of the current item.
    intervals.push_back(
        interval_from_python(item, "intervals[" + std::to_string(intervals.size()) + "]"));
  }
  return intervals;
}

}  // namespace

void bind_primitives(py::module_& module) {
  // The records are registered before the functions below that take or return them.
  bind_record<Interval>(module, "A half-open range [start, end) of positions on the time line.");
  bind_record<WorkEstimate>(module, "A well-formed work estimate: 0 <= useful <= physical.");
  bind_enumeration<mosa_profile::StepKind>(module, "Step kinds as the queries name them.");
  bind_enumeration<mosa_profile::TimeLine>(
      module, "Which time line an analysis places samples on; texts: modular, unwrapped.");
  // Working modulo 2**32 covers a counter that wraps within the sample. For example, start_cycle
  // 4294967290 and end_cycle 6 give (6 - 4294967290) mod 2**32 = 12.
  module.def(
      "duration", [](const CycleSample& sample) { return mosa_profile::duration(sample); },
      py::arg("sample"), "Length of the sample in cycles: (end_cycle - start_cycle) mod 2**32.");
  module.def(
      "cycles_to_ms",
      [](py::handle cycles, py::handle clock_hz) {
        return mosa_profile::cycles_to_ms(from_python<std::uint64_t>(cycles, "cycles"),
                                          from_python<std::uint64_t>(clock_hz, "clock_hz"));
      },
      py::arg("cycles"), py::arg("clock_hz"),
      "cycles * 1000.0 / clock_hz; 0.0 when clock_hz is 0 (frequency not recorded).");
  // For example, with [10, 20, 30, 40, 50], a percentage of 50 gives index (4 * 50) // 100 = 2,
  // which is 30, and 99 gives index 396 // 100 = 3, which is 40.
  module.def(
      "percentile",
      [](py::handle sorted, py::handle percentage) {
        // The list is converted to 32-bit values, but its ascending order is not checked here.
        const auto values = from_python<std::vector<std::uint32_t>>(sorted, "sorted");
        return mosa_profile::percentile(values, from_python<std::size_t>(percentage, "percentage"));
      },
      py::arg("sorted"), py::arg("percentage"),
      "Lower nearest-rank percentile of an ascending list of 32-bit values: the element at "
      "index ((n - 1) * percentage) // 100; 0 for an empty list.");
  module.def(
      "union_length",
      [](py::handle intervals) {
        const std::vector<Interval> list = intervals_from_python(intervals);
        // The pairs are converted while the GIL is held, and the GIL is released only for the
        // union computation.
        const py::gil_scoped_release release;
        return mosa_profile::union_length(list);
      },
      py::arg("intervals"),
      "Number of positions covered by at least one interval (Interval or (start, end) pairs).");
  module.def(
      "cycle_origin",
      [](py::handle report) {
        return analyse_profile(report, "report", [](const auto& profile) {
          return mosa_profile::cycle_origin(profile);
        });
      },
      py::arg("report"), "The shared base of the common time line: the earliest tile entry.");
  module.def(
      "initial_sample_entry_span",
      [](py::handle report, py::handle shared_base) {
        // shared_base is converted as a 32-bit value, the same width as a cycle counter reading.
        const auto base = from_python<std::uint32_t>(shared_base, "shared_base");
        return analyse_profile(report, "report", [base](const auto& profile) {
          return mosa_profile::initial_sample_entry_span(profile, base);
        });
      },
      py::arg("report"), py::arg("shared_base"),
      "How long after shared_base the last tile entered; 0 when no tile has a sample.");
  // UnwrappedSpan is registered before unwrapped_span returns it and before
  // folds_on_modular_time_line takes it.
  bind_record<UnwrappedSpan>(module,
                             "How far a profile reaches on the unwrapped time line, and in how "
                             "many counter periods its samples start.");
  module.def(
      "unwrapped_span",
      [](py::handle report) {
        return analyse_profile(report, "report", [](const auto& profile) {
          return mosa_profile::unwrapped_span(profile);
        });
      },
      py::arg("report"), "The UnwrappedSpan of the profile.");
  module.def(
      "folds_on_modular_time_line",
      [](const UnwrappedSpan& span) { return mosa_profile::folds_on_modular_time_line(span); },
      py::arg("span"),
      "Whether the modular time line folds the profile's samples back onto themselves.");
  module.def(
      "kind_of", [](const CycleSample& sample) { return mosa_profile::kind_of(sample); },
      py::arg("sample"), "The StepKind of the sample's step.");
  module.def(
      "kind_name",
      [](const CycleSample& sample) { return std::string(mosa_profile::kind_name(sample)); },
      py::arg("sample"), "\"exchange\", \"compute\", \"synchronization\" or \"idle\".");
  module.def(
      "useful_work",
      [](const CycleSample& sample) {
        const auto estimate = mosa_profile::useful_work(sample);
        // An absent estimate becomes None instead of a WorkEstimate.
        return estimate ? py::cast(*estimate) : py::none();
      },
      py::arg("sample"),
      "The WorkEstimate of the step's usefulCycles and physicalWorkCycles entries, or None.");
}

}  // namespace mosa_python
