/*
 * Gathers the check functions with their names and definition sites into one table and registers
 * each as a GoogleTest test at run time. run_checks first initializes GoogleTest from the command
 * line, then registers the given checks, then runs all tests. Registration has to come before
 * RUN_ALL_TESTS, or the checks would not run.
 */
#include "check_table.hpp"

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "checks.hpp"

namespace mosa_profile::tests {
namespace {

// Built at start-up from the locations the check files record (constant-initialized, so they are
// set before any dynamic initialization reads them).
const std::array table{
    Check{"boundaries_separate_arrival_skew_and_preserve_epochs_across_clock_wrap",
          &boundaries_separate_arrival_skew_and_preserve_epochs_across_clock_wrap,
          boundaries_separate_arrival_skew_and_preserve_epochs_across_clock_wrap_defined_at},
    Check{"calibration_excludes_merged_calls_without_uniform_geometry",
          &calibration_excludes_merged_calls_without_uniform_geometry,
          calibration_excludes_merged_calls_without_uniform_geometry_defined_at},
    Check{"calibration_normalizes_merged_invocations_and_excludes_graph_metadata",
          &calibration_normalizes_merged_invocations_and_excludes_graph_metadata,
          calibration_normalizes_merged_invocations_and_excludes_graph_metadata_defined_at},
    Check{"common_origin_does_not_turn_first_exchange_skew_into_later_skew",
          &common_origin_does_not_turn_first_exchange_skew_into_later_skew,
          common_origin_does_not_turn_first_exchange_skew_into_later_skew_defined_at},
    Check{"filters_by_normalized_time_and_metadata_across_counter_wrap",
          &filters_by_normalized_time_and_metadata_across_counter_wrap,
          filters_by_normalized_time_and_metadata_across_counter_wrap_defined_at},
    Check{"groups_by_semantic_metadata_value", &groups_by_semantic_metadata_value,
          groups_by_semantic_metadata_value_defined_at},
    Check{"groups_parallel_samples_by_kernel", &groups_parallel_samples_by_kernel,
          groups_parallel_samples_by_kernel_defined_at},
    Check{"phase_cycles_include_sequential_repeated_operations",
          &phase_cycles_include_sequential_repeated_operations,
          phase_cycles_include_sequential_repeated_operations_defined_at},
    Check{"randomized_exchange_role_accounting_tracks_simultaneous_intervals",
          &randomized_exchange_role_accounting_tracks_simultaneous_intervals,
          randomized_exchange_role_accounting_tracks_simultaneous_intervals_defined_at},
    Check{"randomized_queries_crop_one_common_initial_entry_span",
          &randomized_queries_crop_one_common_initial_entry_span,
          randomized_queries_crop_one_common_initial_entry_span_defined_at},
};

// Adapts a plain function to a GoogleTest test; each instance calls the stored function once as
// its test body.
class CheckTest : public ::testing::Test {
 public:
  explicit CheckTest(void (*function)()) : function_(function) {}
  void TestBody() override { function_(); }

 private:
  // Points at a function with static storage duration; nothing is owned.
  void (*function_)();
};

// Registers each check under the suite "tests" with its own name, file and line, so listings and
// failures point at the check's definition.
void register_checks(std::span<const Check> checks) {
  // The temporary string lives until RegisterTest returns. GoogleTest calls the factory to create
  // a fresh test object for each run and takes ownership of it.
  for (const Check& check : checks) {
    ::testing::RegisterTest(
        "tests", std::string(check.name).c_str(), nullptr, nullptr, check.location.file,
        check.location.line,
        [function = check.function]() -> CheckTest* { return new CheckTest(function); });
  }
}

}  // namespace

// A view of the static table, valid for the whole program.
std::span<const Check> check_table() noexcept {
  return table;
}

int run_checks(std::span<const Check> checks, int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  register_checks(checks);
  return RUN_ALL_TESTS();
}

}  // namespace mosa_profile::tests
