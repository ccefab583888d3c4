#pragma once

// Identity of a group without building its name: what `query` looks groups up by, so that a
// sample whose group already exists costs no allocation.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_profile/query_model.hpp>
#include <mosa_profile/step_classification.hpp>

#include "metadata_entries.hpp"

namespace mosa_profile::detail {

inline constexpr std::string_view no_kernel = "(no kernel)";
inline constexpr std::string_view missing_value = "(missing)";

// Equal identities exactly when group_key gives equal names under one query. Text-named groups
// (kind, kernel, operation, metadata) carry the name itself, viewed in the sample or in a constant
// text; phase groups carry (phase << 32) | epoch and tile groups the tile number.
struct GroupIdentity {
  std::string_view text;
  std::uint64_t number = 0;
};

// The value of the first entry named `key`, "(missing)" without one; later entries of that name
// are ignored.
inline std::string_view first_value(const std::vector<mosa_package::ProfileMetadata>& metadata,
                                    std::string_view key) noexcept {
  const mosa_package::ProfileMetadata* const entry = first_entry_named(metadata, key);
  return entry == nullptr ? missing_value : std::string_view(entry->value);
}

// The identity of the group of `sample` of physical tile `tile` under grouping `G`;
// `metadata_key` names the entry of GroupBy::Metadata. Valid while the sample lives.
template <GroupBy G>
GroupIdentity identity_of(std::string_view metadata_key, std::uint32_t tile,
                          const mosa_package::CycleSample& sample) noexcept {
  const mosa_package::ProfileStep& step = sample.step;
  if constexpr (G == GroupBy::Kind) {
    return {.text = kind_name(sample)};
  } else if constexpr (G == GroupBy::Kernel) {
    return {.text = step.kernel.empty() ? no_kernel : std::string_view(step.kernel)};
  } else if constexpr (G == GroupBy::Operation) {
    return {.text = step.operation};
  } else if constexpr (G == GroupBy::Phase) {
    return {.number = (std::uint64_t{step.phase} << 32U) | step.epoch};
  } else if constexpr (G == GroupBy::Tile) {
    return {.number = tile};
  } else {
    return {.text = first_value(step.metadata, metadata_key)};
  }
}

// The identity of the group of `sample` of physical tile `tile`. Valid while the sample lives.
GroupIdentity group_identity(const Query& query, std::uint32_t tile,
                             const mosa_package::CycleSample& sample) noexcept;

// Room for the names that are written out rather than found: "phase 4294967295/4294967295".
using NameBuffer = std::array<char, 32>;

// The name group_key gives the group of `sample` of physical tile `tile`, without allocating: a
// view of the sample's own text or of a constant text, or of a phase or tile name written into
// `buffer`. Valid while the sample and the buffer live.
std::string_view group_name(const Query& query, std::uint32_t tile,
                            const mosa_package::CycleSample& sample, NameBuffer& buffer) noexcept;

}  // namespace mosa_profile::detail
