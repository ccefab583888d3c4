// Wait states at the barriers of a profile.

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {

// Registers five record types, the first four with list types, then defines the wait_states
// function.
void bind_wait_states(py::module_& module) {
  bind_record<Barrier>(module,
                       "The samples of one kind (Synchronization or Exchange) sharing one (epoch, "
                       "phase): when the tiles arrived and who came last.");
  bind_record_list<Barrier>(module, "BarrierList");
  bind_record<TileWaits>(module, "The waiting of one physical tile over all its barriers.");
  bind_record_list<TileWaits>(module, "TileWaitsList");
  bind_record<LateStep>(module, "The waiting charged to one late step.");
  bind_record_list<LateStep>(module, "LateStepList");
  bind_record<ComputeBalance>(module, "How evenly compute was spread over the tiles.");
  bind_record_list<ComputeBalance>(module, "ComputeBalanceList");
  // WaitStateReport is bound as a single record, with no list type.
  bind_record<WaitStateReport>(module, "The wait states of a profile.");

  // Unlike tile_activity, time_line is not keyword-only here, so it may be passed positionally as
  // the second argument; it defaults to modular.
  module.def(
      "wait_states",
      [](py::handle report, py::handle time_line) {
        // The time line is converted once, before the profile is read, and the lambda captures it
        // by value.
        const auto line = from_python<mosa_profile::TimeLine>(time_line, "time_line");
        return analyse_profile(report, "report", [line](const auto& profile) {
          return mosa_profile::wait_states(profile, line);
        });
      },
      py::arg("report"), py::arg("time_line") = "modular",
      "The WaitStateReport of the profile (a ProfileReport or a ColumnarProfile) with barrier "
      "entries on the chosen time line.");
}

}  // namespace mosa_python
