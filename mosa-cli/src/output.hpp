#pragma once

// Where and how a command writes its result: --format table|csv|json and -o FILE.

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace mosa_cli {

enum class Format { Table, Csv, Json };

struct OutputOptions {
  Format format = Format::Table;
  std::string path;  // empty: standard output
};

// Adds --format (default `format`) and -o/--output to `command`.
void add_output_options(CLI::App& command, OutputOptions& options, Format format);

// Adds -o/--output alone; `required` makes it a usage error to leave it out.
void add_output_path_option(CLI::App& command, OutputOptions& options, bool required);

// Writes `text` to the output: to standard output, or to the file through a temporary file beside
// it that is renamed into place (gzip-compressed when the name ends in ".gz"). Throws FileError.
void emit(const OutputOptions& options, std::string_view text);

}  // namespace mosa_cli
