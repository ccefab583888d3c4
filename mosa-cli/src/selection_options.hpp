#pragma once

// The options that select samples and place them on a time line, shared by `query` and
// `timeline`, and their mapping onto mosa_profile::Query.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query_model.hpp>

namespace mosa_cli {

// An inclusive range of numbers from a list such as "0,3-7".
struct NumberRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// The ranges of `text`: comma-separated decimal numbers and inclusive ranges "3-7", each in
// 0..4294967295 with first <= last. Absent when the text is anything else (empty included).
std::optional<std::vector<NumberRange>> parse_number_list(const std::string& text);

struct SelectionOptions {
  std::optional<mosa_profile::StepKind> kind;
  std::optional<std::string> kernel;
  std::optional<std::string> operation_contains;
  std::optional<std::string> tiles;   // a number list
  std::optional<std::string> phases;  // a number list
  std::vector<std::string> metadata;  // NAME or NAME=VALUE
  std::optional<std::uint64_t> at_offset;
  bool shared_clock = false;
  bool unwrap = false;
};

// --kind, --kernel, --operation-contains, --tiles, --phases, --metadata, --at-offset,
// --shared-clock and --unwrap; a malformed list is a usage error.
void add_selection_options(CLI::App& command, SelectionOptions& options);

// `options` as the selection fields of a Query over the profile `columns`; the other fields keep
// their defaults. A list's numbers are kept only where the profile has them (a range of four
// billion numbers selects no more than the tiles or phases present), and a list that keeps none
// selects nothing.
mosa_profile::Query selection_query(const SelectionOptions& options,
                                    const mosa_package::ProfileColumns& columns);

}  // namespace mosa_cli
