// pandas views of the results and of a profile's samples, built in C++ as numpy columns. Columns
// are named like the fields; a nested record's fields are inlined; a map becomes one column
// "FIELD.KEY" per key and a metadata list one column "metadata.NAME" per name (its first value);
// absent values are missing (NaN for numbers with a fraction, <NA> for counts, None for texts).

#include <cstdint>
#include <limits>
#include <pybind11/numpy.h>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {
namespace {

using namespace pybind11::literals;

// Makes a one-dimensional numpy array of the given length. Its contents are not set here, so each
// caller writes every row.
template <class T>
py::array_t<T> numeric_array(std::size_t size) {
  return py::array_t<T>(static_cast<py::ssize_t>(size));
}

// The columns of one frame, in insertion order.
class Columns {
 public:
  // value maps a row index to the number stored in that row. Rows are filled in order from 0 to
  // rows - 1.
  template <class T, class Value>
  void numbers(const std::string& name, std::size_t rows, Value value) {
    auto array = numeric_array<T>(rows);
    T* data = array.mutable_data();
    for (std::size_t row = 0; row < rows; ++row) data[row] = value(row);
    add(name, std::move(array));
  }

  // Absent values as NaN.
  template <class Value>
  void optional_fractions(const std::string& name, std::size_t rows, Value value) {
    numbers<double>(name, rows, [&](std::size_t row) {
      const std::optional<double> number = value(row);
      return number.value_or(std::numeric_limits<double>::quiet_NaN());
    });
  }

  // pandas' nullable unsigned integers: absent values as <NA>.
  template <class T, class Value>
  void optional_counts(const std::string& name, std::size_t rows, Value value) {
    // Two arrays of equal length go to pandas: the values, and a mask that is true where the value
    // is absent. An absent row holds 0 in values, which the mask hides. For example, {5, none}
    // gives values [5, 0] and mask [false, true].
    auto values = numeric_array<T>(rows);
    auto mask = numeric_array<bool>(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      const std::optional<T> number = value(row);
      values.mutable_data()[row] = number.value_or(T{0});
      mask.mutable_data()[row] = !number.has_value();
    }
    // The pandas import runs on each call; after the first import it returns the module already
    // loaded.
    add(name, py::module_::import("pandas").attr("arrays").attr("IntegerArray")(values, mask));
  }

  // Python texts, None where absent.
  template <class Value>
  void texts(const std::string& name, std::size_t rows, Value value) {
    // The list is created with rows slots, and the loop assigns every one of them.
    py::list column(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      const auto text = value(row);
      column[row] = text ? py::object(py::str(std::string_view(*text))) : py::none();
    }
    // The object dtype keeps each cell as the Python str or None built above, instead of numpy
    // converting the cells to a fixed-width string type.
    add(name, py::module_::import("numpy").attr("array")(column, "dtype"_a = "object"));
  }

  // Adding a name that is already present replaces its column in place, so the column keeps its
  // first position.
  void add(const std::string& name, py::object column) { columns_[py::str(name)] = column; }

  py::object frame() const {
    // copy=False asks pandas not to copy the arrays that were just built.
    return py::module_::import("pandas").attr("DataFrame")(columns_, "copy"_a = false);
  }

 private:
  // A Python dict keeps insertion order, so frame() lists the columns in the order add was called.
  py::dict columns_;
};

// Dispatches on the type F that get returns for a row, recursing into records. Each record field
// gets a getter made by composing get with the field's member pointer. The nested field is passed
// field.name alone, so inlined fields keep their own names without the outer field's name as a
// prefix. name is only used for leaf columns and for prefixes of map and metadata columns.
template <class Row, class Get>
void add_columns(Columns& columns, const std::vector<Row>& rows, const std::string& name, Get get) {
  using F = std::remove_cvref_t<decltype(get(std::declval<const Row&>()))>;
  // at returns a reference into the row, so a field is read without being copied.
  const auto at = [&](std::size_t row) -> const F& { return get(rows[row]); };
  if constexpr (record<F>) {
    std::apply(
        [&](const auto&... field) {
          (add_columns(
               columns, rows, field.name,
               [&get, member = field.member ](const Row& row) -> const auto& {
                 return get(row).*member;
               }),
           ...);
        },
        Record<F>::fields);
  } else if constexpr (enumeration<F>) {
    // An enumeration value is never absent. Its member name goes through command_line_text, so the
    // column shows the same text the command line prints.
    columns.texts(name, rows.size(), [&](std::size_t row) {
      return std::optional<std::string>(command_line_text(member_name(at(row))));
    });
  } else if constexpr (std::is_same_v<F, bool> || std::is_arithmetic_v<F>) {
    // The numpy dtype comes straight from F, so a bool field gives a bool column and a uint32
    // field gives a uint32 column.
    columns.numbers<F>(name, rows.size(), at);
  } else if constexpr (std::is_same_v<F, std::optional<double>>) {
    columns.optional_fractions(name, rows.size(), at);
  } else if constexpr (std::is_same_v<F, std::optional<std::string>>) {
    columns.texts(name, rows.size(), [&](std::size_t row) -> std::optional<std::string_view> {
      const auto& text = at(row);
      if (!text) return std::nullopt;
      return *text;
    });
  } else if constexpr (is_optional<F>::value) {
    columns.optional_counts<typename F::value_type>(name, rows.size(), at);
  } else if constexpr (std::is_same_v<F, std::string>) {
    columns.texts(name, rows.size(),
                  [&](std::size_t row) { return std::optional<std::string_view>(at(row)); });
  } else if constexpr (std::is_same_v<F, std::map<std::string, std::string>>) {
    // The keys are the union over all rows, sorted by std::set, with one column each. For example,
    // rows {a: x} and {b: y} give name.a = [x, None] and name.b = [None, y].
    std::set<std::string> keys;
    for (const Row& row : rows) {
      for (const auto& [key, value] : get(row)) keys.insert(key);
    }
    for (const std::string& key : keys) {
      columns.texts(name + "." + key, rows.size(),
                    [&](std::size_t row) -> std::optional<std::string_view> {
                      const auto& map = at(row);
                      const auto found = map.find(key);
                      if (found == map.end()) return std::nullopt;
                      return found->second;
                    });
    }
  } else {
    // Any field type not handled above stops compilation here instead of being dropped from the
    // frame.
    static_assert(std::is_same_v<F, std::vector<MetadataEntry>>);
    std::set<std::string> names;
    for (const Row& row : rows) {
      for (const MetadataEntry& entry : get(row)) names.insert(entry.name);
    }
    for (const std::string& entry_name : names) {
      columns.texts(name + "." + entry_name, rows.size(),
                    [&](std::size_t row) -> std::optional<std::string_view> {
                      for (const MetadataEntry& entry : at(row)) {
                        // The first entry with this name supplies the value, and later duplicates
                        // are ignored.
                        if (entry.name == entry_name) return entry.value;
                      }
                      return std::nullopt;
                    });
    }
  }
}

// One row per record, one column per field.
template <record Row>
py::object records_frame(const std::vector<Row>& rows) {
  Columns columns;
  // The root getter is the identity. Row is a record, so the empty name is never used for a
  // column.
  add_columns(columns, rows, "", [](const Row& row) -> const Row& { return row; });
  return columns.frame();
}

// The samples of a profile, one row each, in profile order (tiles in list order, then samples in
// list order).
py::object profile_samples_frame(const ProfileReport& report, mosa_profile::TimeLine time_line) {
  // Samples are counted first so each column array can be allocated at its final size.
  std::size_t rows = 0;
  for (const TileProfile& tile : report.tiles) rows += tile.samples.size();
  auto tiles = numeric_array<std::uint32_t>(rows);
  auto indices = numeric_array<std::uint64_t>(rows);
  auto starts = numeric_array<std::uint32_t>(rows);
  auto ends = numeric_array<std::uint32_t>(rows);
  auto durations = numeric_array<std::uint32_t>(rows);
  auto offsets = numeric_array<std::uint64_t>(rows);
  auto phases = numeric_array<std::uint32_t>(rows);
  auto epochs = numeric_array<std::uint32_t>(rows);
  auto kinds = numeric_array<std::int8_t>(rows);
  auto kernels = numeric_array<std::int32_t>(rows);
  auto operations = numeric_array<std::int32_t>(rows);

  // Texts become pandas categories: each distinct text once, every row a code.
  struct Categories {
    // The map keys are views into the report's own kernel and operation strings, which stay alive
    // for the whole call, including when the category lists are built later.
    std::unordered_map<std::string_view, std::int32_t> codes;
    std::vector<std::string_view> texts;
    std::int32_t code(std::string_view text) {
      // try_emplace keeps the existing code for a text it has already seen. A new text gets the
      // next code and is appended to texts. For example, kernels a, b, a give codes 0, 1, 0 and
      // texts [a, b].
      const auto [found, inserted] =
          codes.try_emplace(text, static_cast<std::int32_t>(texts.size()));
      if (inserted) texts.push_back(text);
      return found->second;
    }
  } kernel_categories, operation_categories;
  {
    // The GIL is released only for the fill loop. The arrays are allocated before it, and every
    // pandas call is made after it, with the GIL held again.
    const py::gil_scoped_release release;
    const std::uint32_t origin = mosa_profile::cycle_origin(report);
    std::size_t row = 0;
    for (const TileProfile& tile : report.tiles) {
      // position is reset for each tile, because unwrapping follows one tile's own sequence of
      // samples.
      std::uint64_t position = 0;
      for (std::size_t index = 0; index < tile.samples.size(); ++index, ++row) {
        const CycleSample& sample = tile.samples[index];
        // On the unwrapped line, every sample after a tile's first one is placed relative to the
        // previous sample's position and start cycle. A tile's first sample, and every sample on
        // the modular line, is measured from the shared origin.
        position = time_line == mosa_profile::TimeLine::Unwrapped && index > 0
                       ? mosa_profile::unwrapped_position(
                             position, tile.samples[index - 1].start_cycle, sample.start_cycle)
                       : mosa_profile::offset_from(origin, sample.start_cycle);
        tiles.mutable_data()[row] = tile.physical_tile;
        indices.mutable_data()[row] = index;
        starts.mutable_data()[row] = sample.start_cycle;
        ends.mutable_data()[row] = sample.end_cycle;
        durations.mutable_data()[row] = mosa_profile::duration(sample);
        offsets.mutable_data()[row] = position;
        phases.mutable_data()[row] = sample.step.phase;
        epochs.mutable_data()[row] = sample.step.epoch;
        // The kind is stored as its numeric value, which serves as its category code in the kind
        // column.
        kinds.mutable_data()[row] = static_cast<std::int8_t>(mosa_profile::kind_of(sample));
        kernels.mutable_data()[row] = kernel_categories.code(sample.step.kernel);
        operations.mutable_data()[row] = operation_categories.code(sample.step.operation);
      }
    }
  }

  const py::object categorical = py::module_::import("pandas").attr("Categorical");
  // Categorical.from_codes reads each code as an index into the category list, so the code order
  // given by Categories must match the order of texts.
  const auto category_column = [&](py::array codes, const std::vector<std::string_view>& texts) {
    py::list categories;
    for (const std::string_view text : texts) categories.append(py::str(text.data(), text.size()));
    return categorical.attr("from_codes")(codes, "categories"_a = categories);
  };
  std::vector<std::string_view> kind_names;
  // The kind codes index this list, so Enumeration<StepKind>::members must list the kinds in the
  // order of their numeric values, starting at 0.
  for (const auto& [name, kind] : Enumeration<mosa_profile::StepKind>::members) {
    // kind_name takes a sample, so a sample with only its step kind set is built for each kind.
    kind_names.push_back(mosa_profile::kind_name(
        CycleSample{.step = {.kind = static_cast<mosa_package::ProfileStepKind>(kind)}}));
  }

  // The columns appear in the frame in the order they are added here.
  Columns columns;
  columns.add("tile", tiles);
  columns.add("index", indices);
  columns.add("start_cycle", starts);
  columns.add("end_cycle", ends);
  columns.add("duration", durations);
  columns.add("offset", offsets);
  columns.add("phase", phases);
  columns.add("epoch", epochs);
  columns.add("kind", category_column(kinds, kind_names));
  columns.add("kernel", category_column(kernels, kernel_categories.texts));
  columns.add("operation", category_column(operations, operation_categories.texts));
  return columns.frame();
}

}  // namespace

void bind_frames(py::module_& module) {
  // pybind11 loads numpy's C interface into a function-local static on first use; loading it
  // here, on the importing thread, keeps a first use from two threads at once from deadlocking
  // (one holds the static's guard and waits for the GIL, the other the reverse).
  static_cast<void>(numeric_array<std::uint8_t>(0));
  // py::type::of needs these classes to have been registered already, so bind_frames must run
  // after the binders that define them. is_method makes each function a bound method, called as
  // report.groups_frame().
  const auto query_report = py::type::of<QueryReport>();
  py::setattr(
      query_report, "groups_frame",
      py::cpp_function([](const QueryReport& report) { return records_frame(report.groups); },
                       py::is_method(query_report), py::name("groups_frame"),
                       "The groups as a DataFrame, one row per group."));
  py::setattr(
      query_report, "samples_frame",
      py::cpp_function([](const QueryReport& report) { return records_frame(report.samples); },
                       py::is_method(query_report), py::name("samples_frame"),
                       "The listed samples as a DataFrame, one row per sample."));
  const auto comparison = py::type::of<QueryReportComparison>();
  py::setattr(
      comparison, "groups_frame",
      py::cpp_function(
          [](const QueryReportComparison& compared) { return records_frame(compared.groups); },
          py::is_method(comparison), py::name("groups_frame"),
          "The compared groups as a DataFrame, one row per group name."));
  const auto set_comparison = py::type::of<QueryReportSetComparison>();
  py::setattr(
      set_comparison, "groups_frame",
      py::cpp_function(
          [](const QueryReportSetComparison& compared) { return records_frame(compared.groups); },
          py::is_method(set_comparison), py::name("groups_frame"),
          "The compared groups as a DataFrame, one row per group name."));
  const auto calibration_comparison = py::type::of<CalibrationComparison>();
  py::setattr(calibration_comparison, "measurements_frame",
              py::cpp_function(
                  [](const CalibrationComparison& compared) {
                    return records_frame(compared.measurements);
                  },
                  py::is_method(calibration_comparison), py::name("measurements_frame"),
                  "The compared keys as a DataFrame: kernel, dimensions.KEY, "
                  "before, after."));
  const auto waits = py::type::of<WaitStateReport>();
  py::setattr(
      waits, "barriers_frame",
      py::cpp_function([](const WaitStateReport& report) { return records_frame(report.barriers); },
                       py::is_method(waits), py::name("barriers_frame"),
                       "The barriers as a DataFrame, one row per barrier."));
  py::setattr(
      waits, "tiles_frame",
      py::cpp_function([](const WaitStateReport& report) { return records_frame(report.tiles); },
                       py::is_method(waits), py::name("tiles_frame"),
                       "The tiles' waiting as a DataFrame, one row per tile."));
  py::setattr(waits, "late_steps_frame",
              py::cpp_function(
                  [](const WaitStateReport& report) { return records_frame(report.late_steps); },
                  py::is_method(waits), py::name("late_steps_frame"),
                  "The late steps as a DataFrame, one row per step."));
  py::setattr(waits, "phase_balance_frame",
              py::cpp_function(
                  [](const WaitStateReport& report) { return records_frame(report.phase_balance); },
                  py::is_method(waits), py::name("phase_balance_frame"),
                  "The compute balance as a DataFrame, one row per (epoch, phase)."));
  const auto database = py::type::of<CalibrationDatabase>();
  py::setattr(
      database, "measurements_frame",
      py::cpp_function([](const CalibrationDatabase& db) { return records_frame(db.measurements); },
                       py::is_method(database), py::name("measurements_frame"),
                       "The measurements as a DataFrame: kernel, dimensions.KEY, statistics."));

  module.def(
      "boundaries_frame",
      [](py::handle boundaries) {
        // The argument can be any Python value that from_python converts into a list of
        // ExchangeBoundary.
        return records_frame(from_python<std::vector<ExchangeBoundary>>(boundaries, "boundaries"));
      },
      py::arg("boundaries"), "Exchange boundaries as a DataFrame, one row per boundary.");
  module.def(
      "samples_frame",
      [](py::handle report, py::handle time_line) -> py::object {
        // A columnar profile builds its frame from its columns, equal to that of its records.
        if (py::isinstance<OpenedProfile>(report)) {
          // The raw time_line handle is passed on unparsed, and the columnar profile's own
          // samples_frame interprets it.
          return report.attr("samples_frame")(time_line);
        }
        if (!py::isinstance<ProfileReport>(report)) {
          throw py::type_error("report: expected ProfileReport or ColumnarProfile, found " +
                               type_name(report));
        }
        // The time line is parsed only on this path. The report is taken by reference, so the
        // samples are not copied before the frame is built.
        return profile_samples_frame(report.cast<const ProfileReport&>(),
                                     from_python<mosa_profile::TimeLine>(time_line, "time_line"));
      },
      py::arg("report"), py::arg("time_line") = "modular",
      "One row per sample of the profile (a ProfileReport or a ColumnarProfile): tile, index, "
      "start_cycle, end_cycle, duration, offset "
      "(on the common time line from cycle_origin, without crop), phase, epoch, kind, kernel, "
      "operation; texts as pandas categories.");
}

}  // namespace mosa_python
