/*
 * Parses number lists such as "0,3-7" and turns a parsed SelectionOptions into the selection
 * fields of a mosa_profile::Query. Lists are parsed twice: once by a CLI11 validator at parse
 * time, and again in selection_query. That second parse dereferences its result unchecked, so it
 * relies on the validator having refused bad text. The listed tiles and phases are then narrowed
 * to those present in the profile, so a huge range yields no more than the profile's own set.
 */
#include "selection_options.hpp"

#include <charconv>
#include <limits>
#include <map>
#include <set>

#include "option_values.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

// Accepts only a whole decimal number in 0..4294967295 with nothing around it. "", "+3", " 3",
// "3x" and "5000000000" all give no value; the last fails through from_chars' out-of-range error.
std::optional<std::uint32_t> parse_number(std::string_view text) {
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return {};
  return number;
}

std::optional<NumberRange> parse_range(std::string_view text) {
  // Only the first dash splits, and without a dash substr(0, npos) takes the whole text. "3-7"
  // gives {3,7}, "7-3" is refused because first > last, and "3-4-5" fails because "4-5" is not a
  // number.
  const std::size_t dash = text.find('-');
  const auto first = parse_number(text.substr(0, dash));
  if (dash == std::string_view::npos) {
    if (!first) return {};
    return NumberRange{*first, *first};
  }
  const auto last = parse_number(text.substr(dash + 1));
  if (!first || !last || *first > *last) return {};
  return NumberRange{*first, *last};
}

CLI::Validator number_list_validator() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (parse_number_list(text)) return {};
        return "'" + text + "' is not a list of numbers and ranges such as 0,3-7";
      },
      "");
}

// The numbers of `ranges` among `present`; when none is, the list's first number, which the
// profile lacks, so that the selection stays empty rather than open.
std::set<std::uint32_t> kept_numbers(const std::vector<NumberRange>& ranges,
                                     const std::set<std::uint32_t>& present) {
  std::set<std::uint32_t> kept;
  for (const NumberRange& range : ranges) {
    for (auto it = present.lower_bound(range.first); it != present.end() && *it <= range.last;
         ++it) {
      kept.insert(*it);
    }
  }
  // Example: --tiles 100-200 over tiles 0..15 keeps none, so 100 goes in and matches nothing.
  // ranges is never empty here, because a successful parse yields at least one range.
  if (kept.empty()) kept.insert(ranges.front().first);
  return kept;
}

std::set<std::uint32_t> present_tiles(const mosa_package::ProfileColumns& columns) {
  return {columns.tile_physical.begin(), columns.tile_physical.end()};
}

// The phases of the steps that samples refer to.
std::set<std::uint32_t> present_phases(const mosa_package::ProfileColumns& columns) {
  // Marks each step that some sample points to, then collects those steps' phases, so unreferenced
  // steps add none. Every sample_step value must be below step_phase.size().
  std::vector<bool> referred(columns.step_phase.size());
  for (const std::uint32_t step : columns.sample_step) referred[step] = true;
  std::set<std::uint32_t> phases;
  for (std::size_t step = 0; step < referred.size(); ++step) {
    if (referred[step]) phases.insert(columns.step_phase[step]);
  }
  return phases;
}

}  // namespace

std::optional<std::vector<NumberRange>> parse_number_list(const std::string& text) {
  std::vector<NumberRange> ranges;
  std::size_t start = 0;
  while (true) {
    // For the last item comma is npos, and comma - start wraps to a huge count that substr clamps
    // to the rest of the text. An empty item, as in "1,,2" or after a trailing comma, fails
    // parse_range.
    const std::size_t comma = text.find(',', start);
    const auto range = parse_range(std::string_view(text).substr(start, comma - start));
    if (!range) return {};
    ranges.push_back(*range);
    if (comma == std::string::npos) return ranges;
    start = comma + 1;
  }
}

void add_selection_options(CLI::App& command, SelectionOptions& options) {
  const std::map<std::string, mosa_profile::StepKind> kinds{
      {"exchange", mosa_profile::StepKind::Exchange},
      {"compute", mosa_profile::StepKind::Compute},
      {"synchronization", mosa_profile::StepKind::Synchronization},
      {"idle", mosa_profile::StepKind::Idle}};
  command.add_option("--kind", options.kind, "only steps of this kind")
      ->transform(one_of(kinds))
      ->type_name("exchange|compute|synchronization|idle");
  command
      .add_option("--kernel", options.kernel,
                  "only steps whose kernel is exactly TEXT (\"\": steps without kernel)")
      ->type_name("TEXT");
  command
      .add_option("--operation-contains", options.operation_contains,
                  "only steps whose operation contains TEXT")
      ->type_name("TEXT");
  command.add_option("--tiles", options.tiles, "only these physical tiles, e.g. 0,3-7")
      ->check(number_list_validator())
      ->type_name("LIST");
  command.add_option("--phases", options.phases, "only these phases, e.g. 0,3-7")
      ->check(number_list_validator())
      ->type_name("LIST");
  command
      .add_option("--metadata", options.metadata,
                  "only steps with a metadata entry NAME (of value VALUE); repeatable")
      ->type_name("NAME[=VALUE]")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("--at-offset", options.at_offset,
                  "only samples running at this cycle of the time line")
      ->check(whole_number(std::numeric_limits<std::uint64_t>::max()))
      ->type_name("N");
  command.add_flag("--shared-clock", options.shared_clock,
                   "keep the tiles' staggered entry on the time line instead of cropping it");
  add_unwrap_option(command, options.unwrap);
}

mosa_profile::Query selection_query(const SelectionOptions& options,
                                    const mosa_package::ProfileColumns& columns) {
  mosa_profile::Query query;
  query.kind = options.kind;
  query.kernel = options.kernel;
  query.operation_contains = options.operation_contains;
  if (options.tiles)
    query.tiles = kept_numbers(*parse_number_list(*options.tiles), present_tiles(columns));
  if (options.phases) {
    query.phases = kept_numbers(*parse_number_list(*options.phases), present_phases(columns));
  }
  for (const std::string& filter : options.metadata) {
    // Splits at the first '=': "a=b=c" gives name "a" with value "b=c", and "a=" gives an empty
    // value. A bare "a" has no value at all.
    const std::size_t equals = filter.find('=');
    if (equals == std::string::npos) {
      query.metadata.push_back({.name = filter, .value = std::nullopt});
    } else {
      query.metadata.push_back(
          {.name = filter.substr(0, equals), .value = filter.substr(equals + 1)});
    }
  }
  query.at_offset = options.at_offset;
  query.shared_clock = options.shared_clock;
  query.time_line = time_line_of(options.unwrap);
  return query;
}

}  // namespace mosa_cli
