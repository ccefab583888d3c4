/*
 * Implements `convert`. It reads a profile file of either format and writes it again in the format
 * picked by the extension of the output name.
 */
#include <memory>
#include <string>

#include "commands.hpp"
#include "profile_loading.hpp"

namespace mosa_cli {
namespace {

struct ConvertOptions {
  std::string input;
  std::string output;
};

}  // namespace

void add_convert_command(CLI::App& app) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "a profile file in the other format: IN of either format (told by its first bytes), OUT "
      "by its name: .json, .json.gz or .mosa (columnar)");
  command->add_option("IN", options->input, "profile file: JSON (.gz: compressed) or columnar")
      ->required();
  command->add_option("OUT", options->output, "the converted file: .json, .json.gz or .mosa")
      ->required();
  command->callback([options] {
    // A bad output name is a usage error, found before the input is read.
    output_profile_format(options->output, "OUT");
    // The profile is loaded in full with load_profile_file, not mapped with
    // open_profile_file_columns as the analysis commands do.
    save_profile_file(load_profile_file(options->input), options->output);
  });
}

}  // namespace mosa_cli
