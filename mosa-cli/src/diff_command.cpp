/*
 * Implements `diff`: one query runs on a before side and an after side, each one profile or a set
 * of profiles, and the resulting groups are compared. For a pair, compare_query_reports matches
 * the groups of two reports. For sets, compare_query_report_sets gives each group medians and
 * ranges of phase cycles across runs. Groups are split by presence (both, after only, before only)
 * and checked against the optional --fail-above gate. The result is written in full first, and
 * GateCrossed is thrown afterwards.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mosa_profile/query.hpp>
#include <mosa_profile/query_set_comparison.hpp>
#include <mosa_profile/run_comparison.hpp>

#include "commands.hpp"
#include "option_values.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "query_options.hpp"
#include "text_table.hpp"
#include "time_line_option.hpp"

namespace mosa_cli {
namespace {

struct DiffOptions {
  std::string before_file;
  std::string after_file;
  // Sets of runs (--before, --after), in place of the two files.
  std::vector<std::string> before_files;
  std::vector<std::string> after_files;
  QueryOptions query;
  // Absent means no gate: there is no gate column, no summary line, no FAIL cell and no
  // GateCrossed.
  std::optional<double> fail_above;  // percent
  OutputOptions output;
};

// The query's answer for one file, a columnar one analysed in place; the profile itself is let go
// before the next file opens.
mosa_profile::QueryReport query_file(const std::string& file, const QueryOptions& options) {
  const mosa_io::MappedProfile profile = open_profile_file_columns(file);
  // The query is built from each file's own columns, so it is rebuilt per file rather than shared
  // across files.
  mosa_profile::Query query = to_query(options, profile.columns);
  // The comparison matches groups; a listing of samples would go unused.
  query.sample_limit = 0;
  // The warning uses the query's own time line, the same one the query is run on.
  warn_when_folded("diff", file, profile.columns, query.time_line);
  return mosa_profile::query(profile.columns, query);
}

// For each group of `comparison`, whether it crosses the --fail-above gate (never without one).
std::vector<bool> gate_crossings(const mosa_profile::QueryReportComparison& comparison,
                                 std::optional<double> fail_above) {
  // One flag per group, indexed like comparison.groups; the table builders and report_crossings
  // index both with the same g.
  std::vector<bool> crossed(comparison.groups.size(), false);
  if (!fail_above) return crossed;
  for (std::size_t g = 0; g < comparison.groups.size(); ++g) {
    // A new group is judged against the after profile's span, as the option's help text describes.
    crossed[g] = mosa_profile::exceeds_threshold(comparison.groups[g], *fail_above,
                                                 comparison.after_profile_span_cycles);
  }
  return crossed;
}

// part / whole, absent when the whole is 0.
std::optional<double> share_of(std::uint64_t part, std::uint64_t whole) {
  if (whole == 0) return std::nullopt;
  // Example: part 300, whole 1,200 gives 0.25.
  return static_cast<double>(part) / static_cast<double>(whole);
}

// after / before - 1, absent when before is 0.
std::optional<double> change_of(std::uint64_t before, std::uint64_t after) {
  if (before == 0) return std::nullopt;
  // Example: before 200, after 150 gives -0.25; a before of 0 has no ratio, so the result is
  // absent.
  return static_cast<double>(after) / static_cast<double>(before) - 1.0;
}

std::string side_line(std::string_view side, const std::string& file,
                      const mosa_profile::QueryReport& report) {
  std::string line =
      fmt::format("{} {}: {} samples selected, time line {} cycles", side, file,
                  grouped(report.matched_sample_count), grouped(report.profile_span_cycles));
  // A clock of 0 leaves the span in cycles only.
  if (report.clock_hz != 0) line += " = " + readable_time(report.profile_span_ms);
  return line + "\n";
}

std::string gate_title(double percent) {
  // {:g} drops a zero fraction: 5.0 prints as "5%", 2.5 as "2.5%".
  return fmt::format("fail-above {:g}%", percent);
}

// The closing line of a gated table: how many groups cross the gate; empty without a gate.
std::string gate_summary(const DiffOptions& options, const std::vector<bool>& crossed) {
  if (!options.fail_above) return {};
  // Example: two true flags print "2 groups cross it"; one prints "1 group crosses it".
  const auto count = static_cast<std::size_t>(std::count(crossed.begin(), crossed.end(), true));
  return fmt::format(
      "\n--fail-above {:g}%: {}\n", *options.fail_above,
      count == 0 ? std::string("no group crosses it")
                 : fmt::format("{} {} it", count, count == 1 ? "group crosses" : "groups cross"));
}

// The groups of `presence`, in the comparison's order, as one table; empty when there is none.
std::string groups_table(const DiffOptions& options,
                         const mosa_profile::QueryReportComparison& comparison,
                         const std::vector<bool>& crossed, mosa_profile::Presence presence) {
  using mosa_profile::Presence;
  std::vector<Column> columns{{"group", Align::Left}};
  // Each presence has its own columns: only groups on both sides have a delta and a change, and
  // only added groups have a share of the after time line.
  switch (presence) {
    case Presence::Both:
      columns.insert(
          columns.end(),
          {{"before"}, {"after"}, {"delta"}, {"change"}, {"samples before"}, {"samples after"}});
      break;
    case Presence::After:
      columns.insert(columns.end(), {{"phase cycles"}, {"of time line"}, {"samples"}});
      break;
    case Presence::Before:
      columns.insert(columns.end(), {{"phase cycles"}, {"samples"}});
      break;
  }
  // Removed groups get no gate column; the gate, per the option's help text, concerns growth and
  // new groups.
  const bool gated = options.fail_above && presence != Presence::Before;
  if (gated) columns.push_back({gate_title(*options.fail_above), Align::Left});
  TextTable table(std::move(columns));
  bool any = false;
  for (std::size_t g = 0; g < comparison.groups.size(); ++g) {
    const auto& group = comparison.groups[g];
    // Each group has one presence, so it appears in exactly one of the three tables, keeping the
    // comparison's order.
    if (group.presence != presence) continue;
    any = true;
    std::vector<std::string> cells{group.name};
    switch (presence) {
      case Presence::Both:
        cells.insert(
            cells.end(),
            {grouped(*group.before_phase_cycles), grouped(*group.after_phase_cycles),
             signed_grouped(group.delta_phase_cycles), signed_percentage(group.phase_change),
             grouped(*group.before_sample_count), grouped(*group.after_sample_count)});
        break;
      case Presence::After:
        cells.insert(
            cells.end(),
            {grouped(*group.after_phase_cycles),
             percentage(share_of(*group.after_phase_cycles, comparison.after_profile_span_cycles)),
             grouped(*group.after_sample_count)});
        break;
      case Presence::Before:
        cells.insert(cells.end(),
                     {grouped(*group.before_phase_cycles), grouped(*group.before_sample_count)});
        break;
    }
    // crossed covers all groups, not just this table's rows, so g is the group's index in
    // comparison.groups.
    if (gated) cells.push_back(crossed[g] ? "FAIL" : "");
    table.add_row(std::move(cells));
  }
  // An empty string lets the caller drop the section title along with the table.
  return any ? table.render() : std::string();
}

std::string diff_table(const DiffOptions& options, const mosa_profile::QueryReport& before,
                       const mosa_profile::QueryReport& after,
                       const mosa_profile::QueryReportComparison& comparison,
                       const std::vector<bool>& crossed) {
  using mosa_profile::Presence;
  std::string text = side_line("before", options.before_file, before) +
                     side_line("after ", options.after_file, after);
  // Example: spans of 1,000 and 1,100 cycles give a delta of +100 and a change of +10%.
  text += fmt::format("time line {} cycles ({})\n",
                      signed_grouped(comparison.delta_profile_span_cycles),
                      signed_percentage(change_of(comparison.before_profile_span_cycles,
                                                  comparison.after_profile_span_cycles)));
  // The three sections print in this fixed order, and a title appears only when its table has
  // rows.
  const struct {
    Presence presence;
    const char* title;
  } sections[] = {{Presence::Both, "groups on both sides, phase cycles, largest change first"},
                  {Presence::After, "added groups (after only)"},
                  {Presence::Before, "removed groups (before only)"}};
  for (const auto& section : sections) {
    const std::string table = groups_table(options, comparison, crossed, section.presence);
    if (!table.empty()) text += fmt::format("\n{}\n{}", section.title, table);
  }
  // With no groups at all, every table is empty, so this line is all the reader sees below the
  // header.
  if (comparison.groups.empty()) text += "\nno group on either side\n";
  return text + gate_summary(options, crossed);
}

// --- two sets of runs ----------------------------------------------------------------------------

// The query's answer for each file, one file open at a time.
std::vector<mosa_profile::QueryReport> query_files(const std::vector<std::string>& files,
                                                   const QueryOptions& options) {
  std::vector<mosa_profile::QueryReport> reports;
  reports.reserve(files.size());
  // The reports come back in the order of the files.
  for (const std::string& file : files) reports.push_back(query_file(file, options));
  return reports;
}

std::vector<bool> gate_crossings(const mosa_profile::QueryReportSetComparison& comparison,
                                 std::optional<double> fail_above) {
  std::vector<bool> crossed(comparison.groups.size(), false);
  if (!fail_above) return crossed;
  for (std::size_t g = 0; g < comparison.groups.size(); ++g) {
    crossed[g] = mosa_profile::exceeds_threshold(comparison.groups[g], *fail_above,
                                                 comparison.after_median_profile_span_cycles);
  }
  return crossed;
}

// "90-120": the smallest and largest of a group's figure across the runs holding it.
std::string range_text(const std::optional<std::uint64_t>& minimum,
                       const std::optional<std::uint64_t>& maximum) {
  // An absent extreme prints as 0. For example, a group on one side only would have "0-0" on its
  // other side, but no table shows that side's range.
  return grouped(minimum.value_or(0)) + "-" + grouped(maximum.value_or(0));
}

std::string set_line(std::string_view side, std::size_t runs, std::uint64_t median_span) {
  return fmt::format("{} {} {}, median time line {} cycles\n", side, grouped(runs),
                     runs == 1 ? "run" : "runs", grouped(median_span));
}

// The groups of `presence`, in the comparison's order, as one table; empty when there is none.
std::string set_groups_table(const DiffOptions& options,
                             const mosa_profile::QueryReportSetComparison& comparison,
                             const std::vector<bool>& crossed, mosa_profile::Presence presence) {
  using mosa_profile::Presence;
  std::vector<Column> columns{{"group", Align::Left}};
  switch (presence) {
    case Presence::Both:
      columns.insert(columns.end(), {{"runs before"},
                                     {"runs after"},
                                     {"median before"},
                                     {"median after"},
                                     {"delta"},
                                     {"change"},
                                     {"range before"},
                                     {"range after"}});
      break;
    case Presence::After:
      columns.insert(columns.end(), {{"runs"}, {"median"}, {"of time line"}, {"range"}});
      break;
    case Presence::Before:
      columns.insert(columns.end(), {{"runs"}, {"median"}, {"range"}});
      break;
  }
  const bool gated = options.fail_above && presence != Presence::Before;
  if (gated) columns.push_back({gate_title(*options.fail_above), Align::Left});
  TextTable table(std::move(columns));
  bool any = false;
  for (std::size_t g = 0; g < comparison.groups.size(); ++g) {
    const auto& group = comparison.groups[g];
    if (group.presence != presence) continue;
    any = true;
    std::vector<std::string> cells{group.name};
    // Both ranges are built for every row, but each table uses only the sides it shows.
    const std::string before_range =
        range_text(group.before_minimum_phase_cycles, group.before_maximum_phase_cycles);
    const std::string after_range =
        range_text(group.after_minimum_phase_cycles, group.after_maximum_phase_cycles);
    switch (presence) {
      case Presence::Both:
        // As in groups_table, a group in both sets is expected to hold both medians, which are
        // dereferenced without checks.
        cells.insert(
            cells.end(),
            {grouped(group.before_runs), grouped(group.after_runs),
             grouped(*group.before_median_phase_cycles), grouped(*group.after_median_phase_cycles),
             signed_grouped(group.delta_median_phase_cycles),
             signed_percentage(group.median_phase_change), before_range, after_range});
        break;
      case Presence::After:
        cells.insert(cells.end(),
                     {grouped(group.after_runs), grouped(*group.after_median_phase_cycles),
                      percentage(share_of(*group.after_median_phase_cycles,
                                          comparison.after_median_profile_span_cycles)),
                      after_range});
        break;
      case Presence::Before:
        cells.insert(cells.end(), {grouped(group.before_runs),
                                   grouped(*group.before_median_phase_cycles), before_range});
        break;
    }
    if (gated) cells.push_back(crossed[g] ? "FAIL" : "");
    table.add_row(std::move(cells));
  }
  return any ? table.render() : std::string();
}

std::string set_diff_table(const DiffOptions& options,
                           const mosa_profile::QueryReportSetComparison& comparison,
                           const std::vector<bool>& crossed) {
  using mosa_profile::Presence;
  // Set headers give run counts and median spans instead of file names.
  std::string text =
      set_line("before", comparison.before_runs, comparison.before_median_profile_span_cycles) +
      set_line("after ", comparison.after_runs, comparison.after_median_profile_span_cycles);
  text += fmt::format("median time line {} cycles ({})\n",
                      signed_grouped(comparison.delta_median_profile_span_cycles),
                      signed_percentage(change_of(comparison.before_median_profile_span_cycles,
                                                  comparison.after_median_profile_span_cycles)));
  const struct {
    Presence presence;
    const char* title;
  } sections[] = {{Presence::Both,
                   "groups in both sets, median phase cycles across runs, largest change first"},
                  {Presence::After, "added groups (after set only), phase cycles"},
                  {Presence::Before, "removed groups (before set only), phase cycles"}};
  for (const auto& section : sections) {
    const std::string table = set_groups_table(options, comparison, crossed, section.presence);
    if (!table.empty()) text += fmt::format("\n{}\n{}", section.title, table);
  }
  if (comparison.groups.empty()) text += "\nno group in either set\n";
  return text + gate_summary(options, crossed);
}

// Exit status 3 through GateCrossed, once the result is written, when some group crossed.
template <typename Comparison>
void report_crossings(const DiffOptions& options, const Comparison& comparison,
                      const std::vector<bool>& crossed) {
  // Names come in the comparison's order, so the message lists groups as the tables do.
  std::vector<std::string> names;
  for (std::size_t g = 0; g < crossed.size(); ++g) {
    if (crossed[g]) names.push_back(comparison.groups[g].name);
  }
  // crossed is all false without a gate, so fail_above holds a value whenever this throw is
  // reached.
  if (!names.empty()) {
    throw GateCrossed(fmt::format("mosa-profile diff: --fail-above {:g}% crossed by {}",
                                  *options.fail_above, fmt::join(names, ", ")));
  }
}

void run_set_diff(const DiffOptions& options) {
  const auto before = query_files(options.before_files, options.query);
  const auto after = query_files(options.after_files, options.query);
  const auto comparison = mosa_profile::compare_query_report_sets(before, after);
  const auto crossed = gate_crossings(comparison, options.fail_above);
  emit_result(options.output, comparison,
              [&] { return set_diff_table(options, comparison, crossed); });
  // Called after emit_result, so the full result is written before exit status 3 is raised.
  report_crossings(options, comparison, crossed);
}

// --- two runs ------------------------------------------------------------------------------------

void run_pair_diff(const DiffOptions& options) {
  // The before file is queried and released before the after file is opened.
  const auto before = query_file(options.before_file, options.query);
  const auto after = query_file(options.after_file, options.query);
  const auto comparison = mosa_profile::compare_query_reports(before, after);
  const auto crossed = gate_crossings(comparison, options.fail_above);
  emit_result(options.output, comparison,
              [&] { return diff_table(options, before, after, comparison, crossed); });
  report_crossings(options, comparison, crossed);
}

// Two files, or two sets of files; a usage error for anything else, before any file is read.
void run_diff(const DiffOptions& options) {
  // needs() makes the two set options come together, so either one being non-empty marks set mode.
  const bool sets = !options.before_files.empty() || !options.after_files.empty();
  if (!sets) {
    // BEFORE and AFTER are not marked required, since they must be empty in set mode; in pair mode
    // they are demanded here.
    if (options.before_file.empty()) throw CLI::RequiredError("BEFORE");
    if (options.after_file.empty()) throw CLI::RequiredError("AFTER");
  }
  // The query options are checked once for both modes, still before any file is read.
  check_query_options(options.query);
  if (sets) {
    run_set_diff(options);
  } else {
    run_pair_diff(options);
  }
}

}  // namespace

void add_diff_command(CLI::App& app) {
  auto options = std::make_shared<DiffOptions>();
  CLI::App* command = app.add_subcommand(
      "diff",
      "run one query on two profiles, or on two sets of profiles, and compare the groups: what "
      "grew, shrank, came, went");
  CLI::Option* before_file =
      command->add_option("BEFORE", options->before_file, "the earlier profile file");
  CLI::Option* after_file =
      command->add_option("AFTER", options->after_file, "the later profile file");
  CLI::Option* before_files =
      command
          ->add_option("--before", options->before_files,
                       "the profile files of the earlier runs, in place of BEFORE and AFTER")
          ->type_name("FILE");
  CLI::Option* after_files = command
                                 ->add_option("--after", options->after_files,
                                              "the profile files of the later runs, with --before")
                                 ->type_name("FILE");
  // needs() makes --before and --after come as a pair, and excludes() rejects mixing either of
  // them with BEFORE or AFTER.
  before_files->needs(after_files)->excludes(before_file)->excludes(after_file);
  after_files->needs(before_files)->excludes(before_file)->excludes(after_file);
  add_query_options(*command, options->query);
  add_output_options(*command, options->output, Format::Table);
  command
      ->add_option("--fail-above", options->fail_above,
                   "exit status 3 when a group's phase cycles grew by more than PERCENT percent, "
                   "or a new group takes more than PERCENT percent of the after time line")
      ->check(non_negative_number())
      ->type_name("PERCENT");
  command->footer(
      "With --before A B C --after D E F each group is compared by its median phase and work "
      "cycles across the runs of each set (lower median), and the gate applies to the medians, "
      "a new group against the after set's median time line. "
      "Exit status 3 when --fail-above is crossed (the result is written in full all the same), "
      "1 for a bad file, 2 for a usage error. --samples has no effect: the comparison lists "
      "groups, not samples.");
  // The callback gets a copy of the shared_ptr, which keeps the parsed options alive until the
  // command runs.
  command->callback([options] { run_diff(*options); });
}

}  // namespace mosa_cli
