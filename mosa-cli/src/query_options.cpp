/*
 * Registers the query options on a CLI11 command, writing straight into a QueryOptions that must
 * outlive parsing, and later turns the parsed values into a mosa_profile::Query. Use them in this
 * order: add_query_options at setup, check_query_options after parsing, then to_query once the
 * profile's columns are loaded. to_query needs the columns because the selection part keeps only
 * the tiles and phases the profile has.
 */
#include "query_options.hpp"

#include <limits>
#include <map>

#include "option_values.hpp"

namespace mosa_cli {

void add_query_options(CLI::App& command, QueryOptions& options) {
  // The keys are exactly the words listed in the option's type name, and each maps to the GroupBy
  // value stored in options.group_by.
  const std::map<std::string, mosa_profile::GroupBy> group_by{
      {"kind", mosa_profile::GroupBy::Kind},
      {"kernel", mosa_profile::GroupBy::Kernel},
      {"operation", mosa_profile::GroupBy::Operation},
      {"phase", mosa_profile::GroupBy::Phase},
      {"tile", mosa_profile::GroupBy::Tile},
      {"metadata", mosa_profile::GroupBy::Metadata}};
  command.add_option("--group-by", options.group_by, "what a group stands for (default kernel)")
      ->transform(one_of(group_by))
      ->type_name("kind|kernel|operation|phase|tile|metadata");
  command
      .add_option("--metadata-key", options.metadata_key,
                  "the metadata entry that names a group under --group-by metadata")
      ->type_name("NAME");
  const std::map<std::string, mosa_profile::SortBy> sort_by{
      {"phase-cycles", mosa_profile::SortBy::PhaseCycles},
      {"work-cycles", mosa_profile::SortBy::WorkCycles},
      {"maximum-cycles", mosa_profile::SortBy::MaximumCycles},
      {"samples", mosa_profile::SortBy::Samples},
      {"name", mosa_profile::SortBy::Name}};
  command.add_option("--sort-by", options.sort_by, "order of the groups (default phase-cycles)")
      ->transform(one_of(sort_by))
      ->type_name("phase-cycles|work-cycles|maximum-cycles|samples|name");
  add_selection_options(command, options.selection);
  // limit is optional, so it stays empty unless --limit is given; sample_limit instead keeps its
  // default of 0 when --samples is absent.
  command.add_option("--limit", options.limit, "keep at most N groups")
      ->check(whole_number(std::numeric_limits<std::size_t>::max()))
      ->type_name("N");
  command.add_option("--samples", options.sample_limit, "list the N longest selected samples")
      ->check(whole_number(std::numeric_limits<std::size_t>::max()))
      ->type_name("N");
}

void check_query_options(const QueryOptions& options) {
  // Only the metadata grouping needs a key. A --metadata-key given with any other grouping passes
  // this check and is still copied into the Query.
  if (options.group_by == mosa_profile::GroupBy::Metadata && !options.metadata_key) {
    throw CLI::ValidationError("--group-by metadata", "needs --metadata-key NAME");
  }
}

namespace {

// The selection of `selected` with the query's own fields.
mosa_profile::Query with_query_fields(const QueryOptions& options, mosa_profile::Query selected) {
  selected.group_by = options.group_by;
  selected.sort_by = options.sort_by;
  selected.metadata_key = options.metadata_key;
  selected.limit = options.limit;
  selected.sample_limit = options.sample_limit;
  return selected;
}

}  // namespace

mosa_profile::Query to_query(const QueryOptions& options,
                             const mosa_package::ProfileColumns& columns) {
  // selection_query leaves every non-selection field at its default, so the query's own fields
  // must be written over its result, not before it.
  return with_query_fields(options, selection_query(options.selection, columns));
}

}  // namespace mosa_cli
