#pragma once

// Looking up a step's metadata entries by name, as the work estimate and metadata grouping do on
// every sample.

#include <string_view>
#include <vector>

#include <mosa_package/profile.hpp>

#include "text_words.hpp"

namespace mosa_profile::detail {

// The first entry of `metadata` named `name`; null where there is none, and later entries of that
// name are ignored. The length is compared first: most names differ from it in length, and a long
// name lies in a buffer of its own, which the comparison of its bytes would have to load.
inline const mosa_package::ProfileMetadata* first_entry_named(
    const std::vector<mosa_package::ProfileMetadata>& metadata, std::string_view name) noexcept {
  for (const auto& entry : metadata) {
    if (entry.name.size() == name.size() &&
        same_bytes(entry.name.data(), name.data(), name.size())) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace mosa_profile::detail
