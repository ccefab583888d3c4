// How the tiles met at each exchange, and what they did inside one.

#include <cstdint>
#include <vector>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {

// Each record type is registered before the functions that return it, so their results reach
// Python as these classes; ExchangeBoundaryList is the Python name given to a vector of
// ExchangeBoundary.
void bind_exchanges(py::module_& module) {
  bind_record<ExchangeBoundary>(module,
                                "One exchange of one (epoch, phase) over the exchange samples of "
                                "all tiles, in cycles on the common time line.");
  bind_record_list<ExchangeBoundary>(module, "ExchangeBoundaryList");
  bind_record<ExchangeRoleCycles>(module, "Cycle totals of the roles over an exchange window.");
  bind_record<ExchangeActivitySummary>(module, "A profile's exchange behaviour in one record.");

  module.def(
      "exchange_boundaries",
      [](py::handle report, py::handle time_line) {
        // The time line text is parsed before analyse_profile reads the report, so a bad time_line
        // fails first. The lambda captures the parsed value, since it may run after this scope has
        // handed control to analyse_profile.
        const auto line = from_python<mosa_profile::TimeLine>(time_line, "time_line");
        // The lambda is generic, so one body serves each profile type that analyse_profile
        // accepts.
        return analyse_profile(report, "report", [line](const auto& profile) {
          return mosa_profile::exchange_boundaries(profile, line);
        });
      },
      py::arg("report"), py::arg("time_line") = "modular",
      "One ExchangeBoundary per (epoch, phase) of the Exchange samples, by (last_exit, epoch, "
      "phase). The profile is a ProfileReport or a ColumnarProfile, read in place.");
  module.def(
      "exchange_role_cycles",
      [](py::handle activities, py::handle event_cycles) {
        // Both arguments are converted into C++ values while the GIL is held, because from_python
        // reads Python objects.
        const auto list =
            from_python<std::vector<ProfileExchangeActivity>>(activities, "activities");
        const auto window = from_python<std::uint64_t>(event_cycles, "event_cycles");
        // The GIL can be released here because the computation only touches the converted list and
        // window.
        const py::gil_scoped_release release;
        return mosa_profile::exchange_role_cycles(list, window);
      },
      py::arg("activities"), py::arg("event_cycles"),
      "The role totals of the activities over the window [0, event_cycles).");
  module.def(
      "exchange_activity_summary",
      [](py::handle report, py::handle time_line) {
        // As in exchange_boundaries, the time line is parsed first and captured by value.
        const auto line = from_python<mosa_profile::TimeLine>(time_line, "time_line");
        return analyse_profile(report, "report", [line](const auto& profile) {
          return mosa_profile::exchange_activity_summary(profile, line);
        });
      },
      py::arg("report"), py::arg("time_line") = "modular",
      "The ExchangeActivitySummary of the profile (a ProfileReport or a ColumnarProfile); only its "
      "boundary figures depend on the time line.");
}

}  // namespace mosa_python
