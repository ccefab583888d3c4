#pragma once

// A planned step's fields as the analyses read them, from a record or from a row of the step
// table of a profile's columns, so that the selection, the group names, the listing and the work
// estimate have one implementation for both forms.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <mosa_package/profile.hpp>
#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/step_classification.hpp>

#include "text_words.hpp"

namespace mosa_profile::detail {

// The metadata entries of one step, in recorded order.
class MetadataView {
 public:
  explicit MetadataView(const std::vector<mosa_package::ProfileMetadata>& entries) noexcept
      : records_(entries.data()), size_(entries.size()) {}

  MetadataView(const mosa_package::ProfileColumns& columns, std::size_t step) noexcept
      : columns_(&columns),
        first_(static_cast<std::size_t>(columns.step_metadata_offsets[step])),
        size_(static_cast<std::size_t>(columns.step_metadata_offsets[step + 1]) - first_) {}

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }

  std::string_view name(std::size_t entry) const noexcept {
    if (records_ != nullptr) return records_[entry].name;
    return column_text(*columns_, columns_->metadata_name[first_ + entry]);
  }

  std::string_view value(std::size_t entry) const noexcept {
    if (records_ != nullptr) return records_[entry].value;
    return column_text(*columns_, columns_->metadata_value[first_ + entry]);
  }

  // The index of the first entry named `name`, or size() when there is none: later entries of
  // that name are ignored. The length is compared first, since most names differ from it in it.
  std::size_t first_named(std::string_view wanted) const noexcept {
    for (std::size_t entry = 0; entry < size_; ++entry) {
      const std::string_view candidate = name(entry);
      if (candidate.size() == wanted.size() &&
          same_bytes(candidate.data(), wanted.data(), wanted.size())) {
        return entry;
      }
    }
    return size_;
  }

 private:
  const mosa_package::ProfileMetadata* records_ = nullptr;
  const mosa_package::ProfileColumns* columns_ = nullptr;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

// Every field of a planned step but its exchange activities. Views into the record or the
// columns: valid while they live.
struct StepView {
  mosa_package::ProfileStepKind kind = mosa_package::ProfileStepKind::Compute;
  std::uint32_t phase = 0;
  std::uint32_t epoch = 0;
  std::string_view operation;
  std::string_view kernel;
  MetadataView metadata;

  explicit StepView(const mosa_package::ProfileStep& step) noexcept
      : kind(step.kind),
        phase(step.phase),
        epoch(step.epoch),
        operation(step.operation),
        kernel(step.kernel),
        metadata(step.metadata) {}

  StepView(const mosa_package::ProfileColumns& columns, std::size_t step) noexcept
      : kind(columns.step_kind[step]),
        phase(columns.step_phase[step]),
        epoch(columns.step_epoch[step]),
        operation(column_text(columns, columns.step_operation[step])),
        kernel(column_text(columns, columns.step_kernel[step])),
        metadata(columns, step) {}
};

// The work estimate of a step with these metadata entries, as useful_work states it.
std::optional<WorkEstimate> useful_work(const MetadataView& metadata) noexcept;

}  // namespace mosa_profile::detail
