// End-to-end tests of profiles longer than one counter period: --unwrap on every command that
// places samples on a time line, the warning on the modular time line, and info's period count.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mosa_io/profile_file.hpp>
#include <mosa_io/result_json.hpp>
#include <mosa_profile/exchange_activity_summary.hpp>
#include <mosa_profile/exchange_boundaries.hpp>
#include <mosa_profile/query.hpp>
#include <mosa_profile/time_line_span.hpp>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::file_text;
using command_line_testing::Outcome;
using mosa_profile::TimeLine;
namespace fs = std::filesystem;

// The counter period. Sample start and end cycles are 32-bit, as the uint32_t casts below show, so
// every 2^32 cycles the times start again from zero.
constexpr std::uint64_t kPeriod = std::uint64_t{1} << 32;

// Fixture with a helper that makes long profiles through the executable's own synthesize command.
// at and run belong to the CommandLine base.
class LongProfiles : public command_line_testing::CommandLine {
 protected:
  // A synthetic profile spread over about `periods` counter periods, written by the executable.
  fs::path long_profile(const std::string& name, const std::string& periods = "3") const {
    // Six tiles of 40 samples each. Passing periods "0" gives the short profile used below, which
    // info counts as one period.
    const Outcome result = run({"synthesize", "--tiles", "6", "--samples-per-tile", "40",
                                "--counter-periods", periods, "-o", at(name)});
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value. A failed synthesis still returns the path, and the load that follows then fails.
    EXPECT_EQ(result.status, 0) << result.err;
    return at(name);
  }
};

// The largest end ("ts" of an end event, in microseconds) of the slices of a trace.
double last_event_end(const std::string& trace) {
  // The marker of an end event, matched as raw text without a JSON parser.
  const std::string end_event = R"("ph":"E")";
  double end = 0.0;
  // Searching again from event + 1 moves past the current match, so each end event is visited once
  // and the loop ends.
  for (std::size_t event = trace.find(end_event); event != std::string::npos;
       event = trace.find(end_event, event + 1)) {
    // Takes the first "ts": after the marker, so it relies on each end event giving ts after ph.
    // The + 5 skips the five characters of "ts":.
    const std::size_t ts = trace.find(R"("ts":)", event) + 5;
    // stod stops at the first character that is not part of the number, so 32 characters is room
    // enough and anything after the number is ignored. A trace with no end events gives 0.0.
    end = std::max(end, std::stod(trace.substr(ts, 32)));
  }
  return end;
}

TEST_F(LongProfiles, UnwrapGivesTheLibrarysUnwrappedAnswers) {
  const fs::path file = long_profile("long.json");
  const auto report = mosa_io::load_profile(file);
  // The profile must pass at least two period ends. Otherwise the modular and unwrapped answers
  // could coincide and the NE checks below would prove nothing.
  ASSERT_GE(mosa_profile::unwrapped_span(report).counter_periods, 3U);

  // Matches "--group-by phase --samples 3" in the query case. The unwrapped copy differs only in
  // its time line.
  const mosa_profile::Query phases{.group_by = mosa_profile::GroupBy::Phase, .sample_limit = 3};
  mosa_profile::Query unwrapped_phases = phases;
  unwrapped_phases.time_line = TimeLine::Unwrapped;
  const struct {
    std::vector<std::string> arguments;
    std::string modular;
    std::string unwrapped;
  } cases[] = {
      {{"query", file, "--group-by", "phase", "--samples", "3"},
       mosa_io::to_json(mosa_profile::query(report, phases)),
       mosa_io::to_json(mosa_profile::query(report, unwrapped_phases))},
      {{"boundaries", file},
       mosa_io::to_json(mosa_profile::exchange_boundaries(report)),
       mosa_io::to_json(mosa_profile::exchange_boundaries(report, TimeLine::Unwrapped))},
      {{"exchange-summary", file},
       mosa_io::to_json(mosa_profile::exchange_activity_summary(report)),
       mosa_io::to_json(mosa_profile::exchange_activity_summary(report, TimeLine::Unwrapped))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    auto arguments = c.arguments;
    // Both runs ask for JSON so that their output compares directly with to_json, plus the newline
    // the command prints.
    arguments.insert(arguments.end(), {"--format", "json"});
    const Outcome modular = run(arguments);
    // Appended after the format, so the second run is the first run plus --unwrap.
    arguments.push_back("--unwrap");
    const Outcome unwrapped = run(arguments);
    EXPECT_EQ(unwrapped.status, 0) << unwrapped.err;
    EXPECT_EQ(unwrapped.out, c.unwrapped + "\n");
    // The modular run still prints the library's answer. Its warning goes to standard error only.
    EXPECT_EQ(modular.out, c.modular + "\n");
  }
  // Positions and spans move past one period; the summary's figures are differences of positions
  // inside one exchange, which the synthetic pauses leave unchanged.
  EXPECT_NE(cases[0].unwrapped, cases[0].modular);
  EXPECT_NE(cases[1].unwrapped, cases[1].modular);

  // The trace's last end is the unwrapped query's span, in microseconds of the profile's clock.
  const Outcome modular = run({"timeline", file});
  const Outcome unwrapped = run({"timeline", file, "--unwrap"});
  EXPECT_EQ(unwrapped.status, 0) << unwrapped.err;
  // Converts a span in cycles to microseconds as cycles * 1e6 / clock_hz. For example, 2^32 cycles
  // at 1 GHz is 4294967.296 us.
  const auto span_us = [&](const mosa_profile::QueryReport& answer) {
    return static_cast<double>(answer.profile_span_cycles) * 1e6 /
           static_cast<double>(report.clock_hz);
  };
  const double unwrapped_span = span_us(mosa_profile::query(report, unwrapped_phases));
  // Longer than two whole periods, so the unwrapped span lies past a second period end.
  EXPECT_GT(unwrapped_span,
            2.0 * static_cast<double>(kPeriod) * 1e6 / static_cast<double>(report.clock_hz));
  // The 0.002 us tolerance leaves room for rounding in the printed ts values.
  EXPECT_NEAR(last_event_end(unwrapped.out), unwrapped_span, 0.002);
  EXPECT_NEAR(last_event_end(modular.out), span_us(mosa_profile::query(report, phases)), 0.002);
  // Only the unwrapped trace names its time line. The modular trace has no time_line field at all.
  EXPECT_NE(unwrapped.out.find(R"("time_line":"unwrapped")"), std::string::npos);
  EXPECT_EQ(modular.out.find(R"("time_line")"), std::string::npos);
}

// The arrivals of one exchange on either side of the end of the third period: the unwrapped time
// line keeps their skew of 200 cycles, the modular one folds it to 2^32 - 200.
TEST_F(LongProfiles, UnwrapKeepsAnArrivalSkewAcrossAPeriodsEnd) {
  // Built in memory instead of synthesized, so the arrival cycles are exact. The clock is 1 GHz.
  mosa_package::ProfileReport report{.clock_hz = 1'000'000'000};
  // One tile per arrival: 100 cycles before and 100 cycles after 3 * 2^32, so the two arrivals are
  // 200 cycles apart.
  for (const std::uint64_t arrival : {3 * kPeriod - 100, 3 * kPeriod + 100}) {
    // Each tile's physical number is its index, so the first tile is 0 and the second is 1.
    mosa_package::TileProfile tile{.physical_tile =
                                       static_cast<std::uint32_t>(report.tiles.size())};
    // Compute steps a third of a period apart, then the exchange.
    for (std::uint64_t time = 0; time < arrival; time += kPeriod / 3) {
      // Conversion to uint32_t keeps the low 32 bits, the way a wrapped counter reads. For
      // example, 3 * 2^32 - 100 becomes 2^32 - 100, and 3 * 2^32 + 100 becomes 100.
      const auto start = static_cast<std::uint32_t>(time);
      tile.samples.push_back({.step = {}, .start_cycle = start, .end_cycle = start + 10});
    }
    const auto entry = static_cast<std::uint32_t>(arrival);
    // Both tiles leave the exchange at 3 * 2^32 + 500, which is stored as 500.
    tile.samples.push_back({.step = {.phase = 1, .kind = mosa_package::ProfileStepKind::Exchange},
                            .start_cycle = entry,
                            .end_cycle = static_cast<std::uint32_t>(3 * kPeriod + 500)});
    report.tiles.push_back(tile);
  }
  mosa_io::save_profile(report, at("skew.json"));

  const Outcome unwrapped =
      run({"boundaries", at("skew.json"), "--unwrap", "--format", "csv", "-o", at("u.csv")});
  const Outcome modular =
      run({"boundaries", at("skew.json"), "--format", "csv", "-o", at("m.csv")});
  EXPECT_EQ(unwrapped.status, 0) << unwrapped.err;
  // No warning is given on the unwrapped time line.
  EXPECT_EQ(unwrapped.err, "");
  // Tile 1 is the last to arrive, with a spread of 200. These are the adjacent last_arriving_tile
  // and arrival_spread_cycles columns.
  EXPECT_NE(file_text(at("u.csv")).find(",1,200,"), std::string::npos) << file_text(at("u.csv"));
  // Folded, the later arrival reads 100 and the earlier one reads 2^32 - 100. The spread therefore
  // becomes 2^32 - 200 = 4294967096.
  EXPECT_NE(file_text(at("m.csv")).find("," + std::to_string(kPeriod - 200) + ","),
            std::string::npos)
      << file_text(at("m.csv"));
  // The exit at 3 * 2^32 + 500 lies inside the fourth period.
  EXPECT_NE(modular.err.find("spans 4 counter periods"), std::string::npos) << modular.err;
}

// Every command that places samples on a time line warns exactly once, and only for the long file
// on the modular time line.
TEST_F(LongProfiles, OneWarningLineOnTheModularTimeLineOfALongProfile) {
  const std::string long_file = long_profile("long.json");
  const std::string short_file = long_profile("short.json", "0");
  const auto periods =
      mosa_profile::unwrapped_span(mosa_io::load_profile(long_file)).counter_periods;
  const std::vector<std::vector<std::string>> commands{{"query"},
                                                       {"boundaries"},
                                                       {"exchange-summary"},
                                                       {"timeline", "-o", at("trace.json")},
                                                       {"waits"}};
  for (const auto& command : commands) {
    for (const std::string& file : {long_file, short_file}) {
      for (const bool unwrap : {false, true}) {
        SCOPED_TRACE(command.front() + " " + file + (unwrap ? " --unwrap" : ""));
        std::vector<std::string> arguments{command.front(), file};
        arguments.insert(arguments.end(), command.begin() + 1, command.end());
        if (unwrap) arguments.push_back("--unwrap");
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // Short files, and any run with --unwrap, must leave standard error empty.
        if (unwrap || file == short_file) {
          EXPECT_EQ(result.err, "");
          continue;
        }
        EXPECT_EQ(result.err, "mosa-profile " + command.front() + ": warning: " + file + " spans " +
                                  std::to_string(periods) +
                                  " counter periods of 2^32 cycles; the modular time line folds "
                                  "them onto one another (--unwrap keeps them apart)\n");
      }
    }
  }
  // diff warns once for each file it folds.
  const std::string warning = "mosa-profile diff: warning: " + long_file + " spans " +
                              std::to_string(periods) +
                              " counter periods of 2^32 cycles; the modular time line folds "
                              "them onto one another (--unwrap keeps them apart)\n";
  // Comparing the long file with itself warns for each side, giving two identical lines.
  EXPECT_EQ(run({"diff", long_file, long_file}).err, warning + warning);
  // With --unwrap, diff stays silent even though one side is long.
  EXPECT_EQ(run({"diff", long_file, short_file, "--unwrap"}).err, "");
  // The warning leaves the result as it is; calibrate reads durations only and says nothing.
  const auto report = mosa_io::load_profile(long_file);
  // The default Query uses the modular time line, so the output is still exactly the library's
  // answer despite the warning.
  EXPECT_EQ(run({"query", long_file, "--format", "json"}).out,
            mosa_io::to_json(mosa_profile::query(report, {})) + "\n");
  EXPECT_EQ(run({"calibrate", "--target", "t", "--build-id", "b", long_file}).err, "");
}

TEST_F(LongProfiles, InfoCountsTheCounterPeriods) {
  const std::string long_file = long_profile("long.json");
  const std::string short_file = long_profile("short.json", "0");
  const auto span = mosa_profile::unwrapped_span(mosa_io::load_profile(long_file));
  // More than one period, so the long file's info carries the advice line.
  ASSERT_GT(span.counter_periods, 1U);

  const Outcome long_info = run({"info", long_file});
  EXPECT_EQ(long_info.status, 0) << long_info.err;
  EXPECT_EQ(long_info.err, "");
  EXPECT_NE(long_info.out.find("counter periods " + std::to_string(span.counter_periods) +
                               " on the unwrapped time line (2^32 cycles each), which ends at "),
            std::string::npos)
      << long_info.out;
  // The advice continues on an indented line after the period count.
  EXPECT_NE(
      long_info.out.find(
          "\n                the modular time line folds them onto one another: use --unwrap\n"),
      std::string::npos)
      << long_info.out;

  // A short profile counts one period and never mentions --unwrap.
  const Outcome short_info = run({"info", short_file});
  EXPECT_NE(short_info.out.find("counter periods 1 on the unwrapped time line"), std::string::npos)
      << short_info.out;
  EXPECT_EQ(short_info.out.find("--unwrap"), std::string::npos) << short_info.out;
}

}  // namespace
