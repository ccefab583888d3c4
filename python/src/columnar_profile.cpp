// The columnar profile of a file: its columns as read-only numpy arrays over the file's mapping,
// and a samples DataFrame built from them without a Python object per sample.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <pybind11/numpy.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_profile/cycle_arithmetic.hpp>
#include <mosa_profile/profile_columns.hpp>
#include <mosa_profile/step_classification.hpp>
#include <mosa_profile/time_line.hpp>
#include <mosa_profile/time_origin.hpp>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {
namespace {

using namespace pybind11::literals;
using mosa_package::ProfileColumns;

// A read-only array over `values`, which `owner` keeps alive as the array's base.
template <typename T>
py::array_t<T> column_array(std::span<const T> values, py::handle owner) {
  // Given a base handle, the array views values.data() instead of copying it and holds a reference
  // to owner, so the storage behind the span lives as long as any array over it.
  py::array_t<T> array(static_cast<py::ssize_t>(values.size()), values.data(), owner);
  // With the write flag cleared, numpy raises on assignment instead of writing into memory that
  // may be a read-only file mapping.
  array.attr("setflags")("write"_a = false);
  return array;
}

template <typename T>
py::array_t<T> new_array(std::size_t size) {
  // A numpy-owned array of `size` uninitialised elements; samples_frame writes every element
  // before handing it out.
  return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// Every column is exposed under its name in the format, all sharing `owner` as their base, so
// nothing is copied.
py::dict column_arrays(const OpenedProfile& opened, py::handle owner) {
  const ProfileColumns& c = opened.columns;
  py::dict columns;
  columns["tile_physical"] = column_array(c.tile_physical, owner);
  columns["tile_sample_offsets"] = column_array(c.tile_sample_offsets, owner);
  columns["sample_start_cycle"] = column_array(c.sample_start_cycle, owner);
  columns["sample_end_cycle"] = column_array(c.sample_end_cycle, owner);
  columns["sample_step"] = column_array(c.sample_step, owner);
  columns["sample_activity_offsets"] = column_array(c.sample_activity_offsets, owner);
  columns["activity_fanout"] = column_array(c.activity_fanout, owner);
  columns["activity_paired"] = column_array(c.activity_paired, owner);
  // The enumeration column is viewed as uint8 codes, one per element, because a numpy array needs
  // an arithmetic element type.
  columns["activity_kind"] =
      column_array(std::span(reinterpret_cast<const std::uint8_t*>(c.activity_kind.data()),
                             c.activity_kind.size()),
                   owner);
  columns["activity_start_cycle"] = column_array(c.activity_start_cycle, owner);
  columns["activity_end_cycle"] = column_array(c.activity_end_cycle, owner);
  columns["step_local_index"] = column_array(c.step_local_index, owner);
  columns["step_phase"] = column_array(c.step_phase, owner);
  columns["step_epoch"] = column_array(c.step_epoch, owner);
  columns["step_operation"] = column_array(c.step_operation, owner);
  columns["step_kind"] = column_array(
      std::span(reinterpret_cast<const std::uint8_t*>(c.step_kind.data()), c.step_kind.size()),
      owner);
  columns["step_kernel"] = column_array(c.step_kernel, owner);
  columns["step_exchange_event_cycles"] = column_array(c.step_exchange_event_cycles, owner);
  columns["step_metadata_offsets"] = column_array(c.step_metadata_offsets, owner);
  columns["metadata_name"] = column_array(c.metadata_name, owner);
  columns["metadata_value"] = column_array(c.metadata_value, owner);
  // text() accepts an index only while index + 1 is within text_offsets, so text i lies between
  // entries i and i + 1.
  columns["text_offsets"] = column_array(c.text_offsets, owner);
  columns["text_bytes"] = column_array(
      std::span(reinterpret_cast<const std::uint8_t*>(c.text_bytes.data()), c.text_bytes.size()),
      owner);
  return columns;
}

// Category codes of the samples' texts (a step's kernel or operation), numbered in the order
// the samples first use them, as the records' samples_frame numbers them.
struct TextCategories {
  // Caches each step's code, so the map below is consulted at most once per step however many
  // samples share it.
  std::vector<std::int32_t> step_codes;  // per step, -1 until a sample uses it
  // Indexed by code; it becomes the category list, so code k names text texts[k].
  std::vector<std::uint32_t> texts;      // text number of each code
  // Text number to code, so steps that share a text share one code.
  std::unordered_map<std::uint32_t, std::int32_t> codes;

  // Example: steps 0, 1, 2 with texts 7, 9, 7, used by samples in step order 2, 0, 1, get codes 0
  // (new text 7), 0 (text 7 known), 1 (new text 9), and texts ends as [7, 9]. Requires step <
  // step_codes.size() and step_texts indexed by step.
  std::int32_t code(std::uint32_t step, std::span<const std::uint32_t> step_texts) {
    std::int32_t& known = step_codes[step];
    if (known >= 0) return known;
    const auto [found, inserted] =
        codes.try_emplace(step_texts[step], static_cast<std::int32_t>(texts.size()));
    if (inserted) texts.push_back(step_texts[step]);
    known = found->second;
    return known;
  }
};

py::object samples_frame(const OpenedProfile& opened, py::handle owner,
                         mosa_profile::TimeLine time_line) {
  const ProfileColumns& c = opened.columns;
  // One row per sample across all tiles, in the order of the sample columns, so each output array
  // is indexed by the sample's row directly.
  const std::size_t rows = mosa_package::sample_count(c);
  auto tiles = new_array<std::uint32_t>(rows);
  auto indices = new_array<std::uint64_t>(rows);
  auto durations = new_array<std::uint32_t>(rows);
  auto offsets = new_array<std::uint64_t>(rows);
  auto phases = new_array<std::uint32_t>(rows);
  auto epochs = new_array<std::uint32_t>(rows);
  auto kinds = new_array<std::int8_t>(rows);
  auto kernels = new_array<std::int32_t>(rows);
  auto operations = new_array<std::int32_t>(rows);
  const std::size_t steps = c.step_local_index.size();
  // Steps that no sample uses keep -1 and add no category, so the categories hold only texts in
  // use.
  TextCategories kernel_categories{
      .step_codes = std::vector<std::int32_t>(steps, -1), .texts = {}, .codes = {}};
  TextCategories operation_categories{
      .step_codes = std::vector<std::int32_t>(steps, -1), .texts = {}, .codes = {}};
  {
    // Released for the whole fill: the loop only writes through mutable_data into arrays created
    // beforehand and uses C++ containers, creating no Python object.
    const py::gil_scoped_release release;
    // Computed once and shared by every tile.
    const std::uint32_t origin = mosa_profile::cycle_origin(c);
    for (std::size_t tile = 0; tile < mosa_package::tile_count(c); ++tile) {
      // tile_sample_offsets holds tile_count + 1 entries; tile t's samples are the rows from entry
      // t up to, not including, entry t + 1.
      const auto first = static_cast<std::size_t>(c.tile_sample_offsets[tile]);
      const auto last = static_cast<std::size_t>(c.tile_sample_offsets[tile + 1]);
      // The running position restarts for each tile.
      std::uint64_t position = 0;
      for (std::size_t row = first; row < last; ++row) {
        const std::uint32_t start = c.sample_start_cycle[row];
        // In the unwrapped time line a tile's first row is measured from the origin and each later
        // row is advanced from its predecessor's position and start cycle; every row of any other
        // time line is measured from the origin directly.
        position =
            time_line == mosa_profile::TimeLine::Unwrapped && row > first
                ? mosa_profile::unwrapped_position(position, c.sample_start_cycle[row - 1], start)
                : mosa_profile::offset_from(origin, start);
        const std::uint32_t step = c.sample_step[row];
        tiles.mutable_data()[row] = c.tile_physical[tile];
        // The sample's index within its own tile, starting at 0 for each tile.
        indices.mutable_data()[row] = row - first;
        durations.mutable_data()[row] = mosa_profile::duration(start, c.sample_end_cycle[row]);
        offsets.mutable_data()[row] = position;
        // Step-indexed columns are read through sample_step, so every sample of a step repeats
        // that step's values.
        phases.mutable_data()[row] = c.step_phase[step];
        epochs.mutable_data()[row] = c.step_epoch[step];
        // Stored as StepKind's numeric value and decoded below by Categorical.from_codes against
        // names listed in Enumeration member order.
        kinds.mutable_data()[row] =
            static_cast<std::int8_t>(mosa_profile::kind_of(c.step_kind[step]));
        kernels.mutable_data()[row] = kernel_categories.code(step, c.step_kernel);
        operations.mutable_data()[row] = operation_categories.code(step, c.step_operation);
      }
    }
  }

  // Runs after the released scope has ended, so the GIL is held again for every pandas call.
  const py::object categorical = py::module_::import("pandas").attr("Categorical");
  // Turns codes into a Categorical whose categories follow `texts` in code order, so code k shows
  // the text numbered texts[k].
  const auto text_column = [&](py::array codes, const std::vector<std::uint32_t>& texts) {
    py::list categories;
    for (const std::uint32_t text : texts) {
      const std::string_view value = mosa_package::column_text(c, text);
      categories.append(py::str(value.data(), value.size()));
    }
    return categorical.attr("from_codes")(codes, "categories"_a = categories);
  };
  // Kind names in Enumeration member order; from_codes maps each int8 kind code to the name at
  // that position.
  py::list kind_names;
  for (const auto& [name, kind] : Enumeration<mosa_profile::StepKind>::members) {
    const std::string_view text = mosa_profile::kind_name(kind);
    kind_names.append(py::str(text.data(), text.size()));
  }

  py::dict columns;
  columns["tile"] = tiles;
  columns["index"] = indices;
  // The counter readings straight from the mapped columns.
  columns["start_cycle"] = column_array(c.sample_start_cycle, owner);
  columns["end_cycle"] = column_array(c.sample_end_cycle, owner);
  columns["duration"] = durations;
  columns["offset"] = offsets;
  columns["phase"] = phases;
  columns["epoch"] = epochs;
  columns["kind"] = categorical.attr("from_codes")(kinds, "categories"_a = kind_names);
  columns["kernel"] = text_column(kernels, kernel_categories.texts);
  columns["operation"] = text_column(operations, operation_categories.texts);
  // copy=False asks pandas not to copy the arrays, so start_cycle and end_cycle can stay views
  // over the columns.
  return py::module_::import("pandas").attr("DataFrame")(columns, "copy"_a = false);
}

}  // namespace

void bind_columnar_profile(py::module_& module) {
  // The shared_ptr holder lets the Python object own the OpenedProfile; the arrays take that
  // Python object as base, keeping the columns alive as long as any array does.
  py::class_<OpenedProfile, std::shared_ptr<OpenedProfile>>(
      module, "ColumnarProfile",
      "A profile as columns: over the read-only mapping of a columnar file, or over storage "
      "built from a JSON file's records. Its arrays keep the mapping alive. The analyses (query, "
      "exchange_boundaries, wait_states, calibrate_profiles, ...) read it in place.")
      .def_property_readonly("clock_hz",
                             [](const OpenedProfile& opened) { return opened.columns.clock_hz; })
      .def_property_readonly(
          "tile_count",
          [](const OpenedProfile& opened) { return mosa_package::tile_count(opened.columns); })
      .def_property_readonly(
          "sample_count",
          [](const OpenedProfile& opened) { return mosa_package::sample_count(opened.columns); })
      .def_property_readonly(
          "step_count",
          [](const OpenedProfile& opened) { return opened.columns.step_local_index.size(); })
      .def_property_readonly("file_bytes",
                             [](const OpenedProfile& opened) { return opened.file_bytes; })
      .def_property_readonly("columnar",
                             [](const OpenedProfile& opened) { return opened.columnar; })
      .def_property_readonly(
          "columns",
          [](py::object self) { return column_arrays(self.cast<const OpenedProfile&>(), self); },
          "Every column as a read-only numpy array over the file, by its name in the format "
          "(sample_start_cycle, sample_step, step_kernel, text_offsets, ...).")
      .def(
          "text",
          [](const OpenedProfile& opened, std::uint32_t index) {
            // With 4 entries in text_offsets, indices 0 to 2 are accepted and 3 raises IndexError.
            if (index + 1 >= opened.columns.text_offsets.size()) {
              throw py::index_error("text number beyond the text table");
            }
            const std::string_view text = mosa_package::column_text(opened.columns, index);
            return py::str(text.data(), text.size());
          },
          py::arg("index"), "Text number `index` of the dictionary.")
      .def(
          "report",
          [](const OpenedProfile& opened) {
            // Released only while the records are rebuilt in C++; the guard ends when the lambda
            // returns, before pybind11 converts the report to Python.
            const py::gil_scoped_release release;
            return mosa_profile::report_from_columns(opened.columns);
          },
          "The profile's records (a ProfileReport equal to the one written).")
      .def(
          "samples_frame",
          [](py::object self, py::handle time_line) {
            // time_line accepts a TimeLine or its text; an unknown text raises ValueError listing
            // the valid ones.
            return samples_frame(self.cast<const OpenedProfile&>(), self,
                                 from_python<mosa_profile::TimeLine>(time_line, "time_line"));
          },
          py::arg("time_line") = "modular",
          "samples_frame(report) of the profile, built from the columns: numeric columns as "
          "numpy arrays (start_cycle and end_cycle over the file itself), kind, kernel and "
          "operation as pandas categories from the dictionary.");

  module.def(
      "open_profile",
      [](py::handle path) {
        // Converted while the GIL is still held, because path_from_python reads a Python object;
        // only opening the file runs released.
        const std::filesystem::path file = path_from_python(path);
        const py::gil_scoped_release release;
        // Created in a shared_ptr, the class's holder type, so pybind11 takes ownership without
        // copying.
        return std::make_shared<OpenedProfile>(mosa_io::open_profile_columns(file));
      },
      py::arg("path"),
      "The columnar profile of the file: a columnar file is mapped read-only and validated, "
      "nothing is read per sample; a JSON file is loaded and stored as columns. A bad file "
      "raises ProfileFileError.");
}

}  // namespace mosa_python
