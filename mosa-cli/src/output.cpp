/*
 * Adds the shared output options to a subcommand and writes a command's text to the -o file or to
 * standard output.
 */
#include "output.hpp"

#include <cstdio>
#include <map>

#include <mosa_io/file_bytes.hpp>
#include <mosa_io/file_error.hpp>

#include "option_values.hpp"

namespace mosa_cli {

void add_output_options(CLI::App& command, OutputOptions& options, Format format) {
  options.format = format;
  // one_of swaps the chosen name for Format's underlying number, which CLI11 then stores in
  // options.format. Without --format, the default set just above stays.
  const std::map<std::string, Format> formats{
      {"table", Format::Table}, {"csv", Format::Csv}, {"json", Format::Json}};
  const std::string description = format == Format::Json
                                      ? "json (the default), csv or table (for people)"
                                      : "table (for people, the default), csv or json";
  command.add_option("--format", options.format, description)
      ->type_name("table|csv|json")
      ->transform(one_of(formats));
  add_output_path_option(command, options, false);
}

void add_output_path_option(CLI::App& command, OutputOptions& options, bool required) {
  command.add_option("-o,--output", options.path, "output file (.gz: compressed)")
      ->required(required)
      ->type_name("FILE");
}

void emit(const OutputOptions& options, std::string_view text) {
  if (!options.path.empty()) {
    mosa_io::write_file(options.path, text);
    return;
  }
  // A short write or a failed flush both throw FileError, which main turns into exit status 1
  // rather than 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    throw mosa_io::FileError("standard output: write failed");
  }
}

}  // namespace mosa_cli
