#pragma once

// The options of a query, shared by the commands that run one (`query`, and `diff` on both of its
// files): grouping, order, limits and the selection options, and their mapping onto
// mosa_profile::Query.

#include <CLI/CLI.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/query_model.hpp>

#include "selection_options.hpp"

namespace mosa_cli {

struct QueryOptions {
  SelectionOptions selection;
  mosa_profile::GroupBy group_by = mosa_profile::GroupBy::Kernel;
  mosa_profile::SortBy sort_by = mosa_profile::SortBy::PhaseCycles;
  std::optional<std::string> metadata_key;
  std::optional<std::size_t> limit;
  std::size_t sample_limit = 0;
};

// --group-by, --metadata-key, --sort-by, the selection options, --limit and --samples.
void add_query_options(CLI::App& command, QueryOptions& options);

// Throws CLI::ValidationError for a combination the parser cannot see (--group-by metadata
// without --metadata-key); called before any file is read.
void check_query_options(const QueryOptions& options);

// `options` as the Query over the profile `columns` (see selection_query for the selection
// fields).
mosa_profile::Query to_query(const QueryOptions& options,
                             const mosa_package::ProfileColumns& columns);

}  // namespace mosa_cli
