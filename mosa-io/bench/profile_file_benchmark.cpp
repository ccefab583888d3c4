// Reading and writing the profile file of a real program's shape (1472 tiles x 1000 samples),
// against a bare simdjson On-Demand pass over the same bytes that visits every value: the
// reader's strictness, paths and records should cost at most a small factor over it. And the same
// profile as a columnar file: opening it (map and validate) and one bare pass over its columns,
// against loading the JSON file for the same pass.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <simdjson.h>
#include <stdlib.h>
#include <string>

#include <benchmark/benchmark.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/profile_file.hpp>

#include "synthetic_profile.hpp"

namespace {

// The profile, its JSON text and a plain file holding it, made once outside the timed loops.
struct ProfileFixture {
  mosa_package::ProfileReport report;
  std::string json;
  std::filesystem::path folder;
  std::filesystem::path file;
  std::filesystem::path columnar_file;
  std::size_t samples = 0;

  ProfileFixture()
      : report(mosa_synthetic::synthetic_profile({.tiles = 1472, .samples_per_tile = 1000})) {
    json = mosa_io::format_profile(report);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mosa-io-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    file = folder / "profile.json";
    mosa_io::write_file(file, json);
    columnar_file = folder / "profile.mosa";
    mosa_io::save_columnar_profile(report, columnar_file);
    samples = mosa_synthetic::sample_count(report);
  }
  ~ProfileFixture() { std::filesystem::remove_all(folder); }
};

const ProfileFixture& fixture() {
  static const auto made = std::make_unique<ProfileFixture>();
  return *made;
}

// Visits every value below `value`: numbers read as integers, texts decoded, literals checked.
std::uint64_t visit(simdjson::ondemand::value value) {
  std::uint64_t seen = 0;
  switch (value.type().value_unsafe()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : value.get_object()) seen += 1 + visit(field.value());
      break;
    case simdjson::ondemand::json_type::array:
      for (auto element : value.get_array()) seen += visit(element.value());
      break;
    case simdjson::ondemand::json_type::number:
      seen += value.get_uint64().value_unsafe();
      break;
    case simdjson::ondemand::json_type::string:
      seen += value.get_string().value_unsafe().size();
      break;
    case simdjson::ondemand::json_type::boolean:
      seen += value.get_bool().value_unsafe() ? 1U : 0U;
      break;
    case simdjson::ondemand::json_type::null:
      seen += value.is_null() ? 1U : 0U;
      break;
  }
  return seen;
}

std::uint64_t bare_pass(simdjson::ondemand::parser& parser, const std::string& padded,
                        std::size_t length) {
  auto document = parser.iterate(padded.data(), length, padded.size());
  std::uint64_t seen = 0;
  for (auto field : document.get_object()) seen += 1 + visit(field.value());
  return seen;
}

void report_rates(benchmark::State& state, std::size_t bytes) {
  const auto iterations = static_cast<std::size_t>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(iterations * fixture().samples));
  state.SetBytesProcessed(static_cast<std::int64_t>(iterations * bytes));
}

// The file into records: reading the bytes and parsing them.
void BM_ProfileFile_Load(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(mosa_io::load_profile(f.file));
  report_rates(state, f.json.size());
}
BENCHMARK(BM_ProfileFile_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same file's bytes read the same way, then one bare On-Demand pass over every value.
void BM_ProfileFile_BareOnDemandPass(benchmark::State& state) {
  const auto& f = fixture();
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    const std::string padded = mosa_io::read_file_padded(f.file, simdjson::SIMDJSON_PADDING);
    benchmark::DoNotOptimize(bare_pass(parser, padded, f.json.size()));
  }
  report_rates(state, f.json.size());
}
BENCHMARK(BM_ProfileFile_BareOnDemandPass)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records into JSON text, and that text into a file (temporary file, flush, rename).
void BM_ProfileFile_Save(benchmark::State& state) {
  const auto& f = fixture();
  const auto path = f.folder / "saved.json";
  for (auto _ : state) mosa_io::save_profile(f.report, path);
  report_rates(state, f.json.size());
}
BENCHMARK(BM_ProfileFile_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records into JSON text only.
void BM_ProfileFile_Format(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(mosa_io::format_profile(f.report));
  report_rates(state, f.json.size());
}
BENCHMARK(BM_ProfileFile_Format)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sum of every sample's duration, (end_cycle - start_cycle) mod 2^32, in 64 bits.
std::uint64_t duration_sum(const mosa_package::ProfileColumns& columns) {
  std::uint64_t sum = 0;
  const std::size_t samples = columns.sample_start_cycle.size();
  for (std::size_t i = 0; i < samples; ++i) {
    sum += static_cast<std::uint32_t>(columns.sample_end_cycle[i] - columns.sample_start_cycle[i]);
  }
  return sum;
}

std::uint64_t duration_sum(const mosa_package::ProfileReport& report) {
  std::uint64_t sum = 0;
  for (const auto& tile : report.tiles) {
    for (const auto& sample : tile.samples) {
      sum += static_cast<std::uint32_t>(sample.end_cycle - sample.start_cycle);
    }
  }
  return sum;
}

void report_file_sizes(benchmark::State& state) {
  const auto& f = fixture();
  const auto per_sample = [&](const std::filesystem::path& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / static_cast<double>(f.samples);
  };
  state.counters["json_bytes_per_sample"] = per_sample(f.file);
  state.counters["columnar_bytes_per_sample"] = per_sample(f.columnar_file);
}

// The columnar file opened (mapped, every size, range, reference and checksum validated) and one
// pass over its start and end columns.
void BM_ColumnarProfileFile_OpenAndSumDurations(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    const mosa_io::MappedProfile opened = mosa_io::open_columnar_profile(f.columnar_file);
    benchmark::DoNotOptimize(duration_sum(opened.columns));
  }
  report_rates(state, std::filesystem::file_size(f.columnar_file));
  report_file_sizes(state);
}
BENCHMARK(BM_ColumnarProfileFile_OpenAndSumDurations)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare pass alone, over a file opened once.
void BM_ColumnarProfileFile_SumDurations(benchmark::State& state) {
  const auto& f = fixture();
  const mosa_io::MappedProfile opened = mosa_io::open_columnar_profile(f.columnar_file);
  for (auto _ : state) benchmark::DoNotOptimize(duration_sum(opened.columns));
  report_rates(state, std::filesystem::file_size(f.columnar_file));
}
BENCHMARK(BM_ColumnarProfileFile_SumDurations)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same answer from the JSON file: loaded into records, then the same pass over them.
void BM_ProfileFile_LoadAndSumDurations(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(duration_sum(mosa_io::load_profile(f.file)));
  report_rates(state, f.json.size());
  report_file_sizes(state);
}
BENCHMARK(BM_ProfileFile_LoadAndSumDurations)->Unit(benchmark::kMillisecond)->UseRealTime();

// Records into a columnar file (spooled columns, joined, flushed and renamed).
void BM_ColumnarProfileFile_Save(benchmark::State& state) {
  const auto& f = fixture();
  const auto path = f.folder / "saved.mosa";
  for (auto _ : state) mosa_io::save_columnar_profile(f.report, path);
  report_rates(state, std::filesystem::file_size(f.columnar_file));
}
BENCHMARK(BM_ColumnarProfileFile_Save)->Unit(benchmark::kMillisecond)->UseRealTime();

// The columnar file into records, as the commands that need records read it.
void BM_ColumnarProfileFile_Load(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) benchmark::DoNotOptimize(mosa_io::load_profile(f.columnar_file));
  report_rates(state, std::filesystem::file_size(f.columnar_file));
}
BENCHMARK(BM_ColumnarProfileFile_Load)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
