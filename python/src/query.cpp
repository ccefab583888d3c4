// Queries: the question, the answer and the entry that computes one from the other.

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {

// Registers the query enumerations, the question and answer records with their list types, and the
// query() entry point.
void bind_query(py::module_& module) {
  bind_enumeration<mosa_profile::GroupBy>(
      module,
      "What the selected samples are grouped by; texts: kind, kernel, operation, phase, "
      "tile, metadata.");
  bind_enumeration<mosa_profile::SortBy>(
      module,
      "Order of the groups; texts: phase-cycles, work-cycles, maximum-cycles, samples, "
      "name.");

  bind_record<MetadataFilter>(
      module, "Some metadata entry carries `name` and, unless `value` is None, that value too.");
  bind_record_list<MetadataFilter>(module, "MetadataFilterList");
  // The keyword names query() takes are the field names listed for Query in records.hpp.
  bind_record<Query>(module,
                     "A question about one profile; the fields are the keyword arguments of "
                     "query(). Enumerations also take their texts: group_by=\"phase\", "
                     "sort_by=\"work-cycles\", kind=\"compute\".");

  bind_record<MetadataEntry>(module, "The report's own copy of one metadata pair of a step.");
  bind_record_list<MetadataEntry>(module, "MetadataEntryList");
  bind_record<SampleRecord>(module, "One listed sample, placed on the query's time line.");
  bind_record_list<SampleRecord>(module, "SampleRecordList");
  bind_record<GroupSummary>(module, "Statistics of one group of selected samples.");
  bind_record_list<GroupSummary>(module, "GroupSummaryList");
  bind_record<QueryReport>(module, "The answer to one query.");

  module.def(
      "query",
      [](py::handle report, const py::kwargs& options) {
        Query question;
        // question starts as a default Query and is filled from the keywords while the GIL is
        // still held, because reading them touches Python objects.
        assign_keywords(question, options, "query()");
        // The generic lambda is instantiated once for a ProfileReport and once for the columns of
        // an opened ColumnarProfile, so mosa_profile::query must accept both. question is captured
        // by reference and outlives the call.
        return analyse_profile(report, "report", [&](const auto& profile) {
          return mosa_profile::query(profile, question);
        });
      },
      py::arg("report"),
      "The answer to the query whose fields are the keyword arguments, e.g. "
      "query(profile, group_by=\"phase\", sort_by=\"work-cycles\", kind=\"compute\", limit=10); "
      "the profile is a ProfileReport or a ColumnarProfile, read in place. "
      "An unknown keyword raises TypeError, an unknown enumeration text ValueError, a negative "
      "or too large number OverflowError.");
}

}  // namespace mosa_python
