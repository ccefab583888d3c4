#pragma once

// Where and how a command writes its result: --format table|csv|json and -o FILE.

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

#include <mosa_io/comparison_csv.hpp>
#include <mosa_io/comparison_json.hpp>
#include <mosa_io/result_csv.hpp>
#include <mosa_io/result_json.hpp>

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

// Writes `result` in the chosen format: the text `table()` makes, or the result's CSV, or its JSON
// and a newline. Throws FileError.
template <typename Result, typename MakeTable>
void emit_result(const OutputOptions& options, const Result& result, MakeTable table) {
  switch (options.format) {
    case Format::Table:
      emit(options, table());
      return;
    case Format::Csv:
      emit(options, mosa_io::to_csv(result));
      return;
    case Format::Json:
      emit(options, mosa_io::to_json(result) + "\n");
      return;
  }
}

}  // namespace mosa_cli
