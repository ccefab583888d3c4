// The records of one profile.

#include "binder.hpp"
#include "module.hpp"

namespace mosa_python {

// Registers the profile enumerations and records. The four list names go with the element types
// whose std::vector records.hpp declares opaque; ProfileStep and ProfileReport get no list type.
void bind_profile_records(py::module_& module) {
  bind_enumeration<mosa_package::ProfileStepKind>(module, "The kind of a planned step.");
  bind_enumeration<mosa_package::ProfileExchangeActivityKind>(
      module, "The kind of one interval of exchange activity.");

  bind_record<ProfileMetadata>(module,
                               "One name/value pair attached to a step; names need not be unique.");
  bind_record_list<ProfileMetadata>(module, "ProfileMetadataList");
  // For example, start_cycle 10 and end_cycle 14 cover cycles 10 through 13, four cycles counted
  // from the window's cycle 0.
  bind_record<ProfileExchangeActivity>(
      module,
      "One interval [start_cycle, end_cycle) of exchange activity, counted from cycle 0 of the "
      "step's exchange-event window.");
  bind_record_list<ProfileExchangeActivity>(module, "ProfileExchangeActivityList");
  bind_record<ProfileStep>(module, "The planned step that a sample executed.");
  // Because the counter wraps, end_cycle may read below start_cycle: 4294967290 then 6 are 12
  // cycles apart modulo 2^32.
  bind_record<CycleSample>(
      module,
      "One execution of one step on one tile, stamped with readings of the tile's 32-bit cycle "
      "counter (which wraps).");
  bind_record_list<CycleSample>(module, "CycleSampleList");
  bind_record<TileProfile>(module, "The samples of one tile, in execution order.");
  bind_record_list<TileProfile>(module, "TileProfileList");
  bind_record<ProfileReport>(module,
                             "One profile; a clock_hz of 0 means the frequency was not recorded.");
}

}  // namespace mosa_python
