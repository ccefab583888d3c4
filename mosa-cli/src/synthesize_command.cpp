/*
 * Implements the synthesize subcommand. It picks JSON or columnar output from the output path,
 * bounds the total sample count for that format, and writes the generated profile. JSON output is
 * generated and formatted whole in memory, then emitted at once. Columnar output hands each
 * generated tile to a ColumnarProfileWriter, which finish() closes after the last tile.
 */
#include <cstddef>
#include <cstdint>
#include <fmt/format.h>
#include <limits>
#include <memory>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/profile_file.hpp>

#include "commands.hpp"
#include "option_values.hpp"
#include "output.hpp"
#include "profile_loading.hpp"
#include "synthetic_profile.hpp"

namespace mosa_cli {
namespace {

// A JSON file: ten times the benchmark profile; larger ones would take more memory than a JSON
// file is worth as a test input. A columnar file is written tile by tile, and the generator keeps
// 8 bytes per sample: twice a long run of 10^8 samples.
constexpr std::size_t maximum_json_samples = 16'000'000;
constexpr std::size_t maximum_columnar_samples = 200'000'000;

struct SynthesizeOptions {
  mosa_synthetic::SyntheticProfileOptions profile;
  OutputOptions output;
};

void run_synthesize(const SynthesizeOptions& options) {
  const auto& profile = options.profile;
  // The format depends only on the --output path, and the sample bound below is chosen from it.
  const ProfileFileFormat format = output_profile_format(options.output.path, "--output");
  const bool columnar = format == ProfileFileFormat::Columnar;
  const std::size_t maximum = columnar ? maximum_columnar_samples : maximum_json_samples;
  // Tests tiles * samples_per_tile > maximum by division, so the product cannot overflow. Zero
  // samples per tile always passes and never divides by zero. Example: a JSON file with 1,000
  // samples per tile allows at most 16,000 tiles.
  if (profile.samples_per_tile != 0 && profile.tiles > maximum / profile.samples_per_tile) {
    throw CLI::ValidationError("--tiles times --samples-per-tile",
                               fmt::format("at most {} samples in all for a {} file", maximum,
                                           columnar ? ".mosa" : "JSON"));
  }
  if (!columnar) {
    // Nothing is written until the whole profile has been generated and formatted.
    emit(options.output, mosa_io::format_profile(mosa_synthetic::synthetic_profile(profile)));
    return;
  }
  mosa_io::ColumnarProfileWriter writer(options.output.path, profile.clock_hz);
  mosa_synthetic::for_each_synthetic_tile(
      profile, [&writer](mosa_package::TileProfile tile) { writer.add_tile(tile); });
  writer.finish();
}

}  // namespace

void add_synthesize_command(CLI::App& app) {
  // The options live in a shared_ptr captured by the callback, so the values bound by add_option
  // stay valid until the command runs.
  auto options = std::make_shared<SynthesizeOptions>();
  CLI::App* command =
      app.add_subcommand("synthesize",
                         "a profile file from the seeded synthetic generator: JSON (.json, "
                         ".json.gz) or columnar (.mosa, written tile by tile)");
  command->add_option("--tiles", options->profile.tiles, "number of tiles")
      ->capture_default_str()
      ->check(whole_number(std::numeric_limits<std::uint64_t>::max()))
      ->type_name("N");
  command
      ->add_option("--samples-per-tile", options->profile.samples_per_tile, "samples of each tile")
      ->capture_default_str()
      ->check(whole_number(std::numeric_limits<std::uint64_t>::max()))
      ->type_name("N");
  command->add_option("--seed", options->profile.seed, "seed of the program's step plan")
      ->capture_default_str()
      ->check(whole_number(std::numeric_limits<std::uint64_t>::max()))
      ->type_name("N");
  command
      ->add_option("--counter-periods", options->profile.counter_periods,
                   "pause between steps so that the profile spans about N counter periods of 2^32 "
                   "cycles (reached with more than 2N samples per tile); 0: no pauses")
      ->capture_default_str()
      ->check(whole_number(std::numeric_limits<std::uint32_t>::max()))
      ->type_name("N");
  add_output_path_option(*command, options->output, true);
  command->callback([options] { run_synthesize(*options); });
}

}  // namespace mosa_cli
