// Both profile formats through the executable: conversion each way, every command alike on
// either format, and damaged columnar files.

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::CommandLine;
using command_line_testing::file_text;
using command_line_testing::Outcome;
using command_line_testing::write_text;

using ColumnarProfiles = CommandLine;

// `text` without its lines that name the file or give its size.
std::string without_file_lines(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start + 1);
    if (!line.starts_with("file ")) kept += line;
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return kept;
}

// Both conversions must be lossless in bytes: JSON to columnar and back reproduces the synthesized
// JSON, and columnar through compressed JSON back to columnar reproduces the first columnar file.
TEST_F(ColumnarProfiles, JsonToColumnarAndBackIsByteIdentical) {
  const auto json = synthesized("run.json");
  ASSERT_EQ(run({"convert", json, at("run.mosa")}).status, 0);
  ASSERT_EQ(run({"convert", at("run.mosa"), at("back.json")}).status, 0);
  EXPECT_EQ(file_text(at("back.json")), file_text(json));
  // The .json.gz name alone chooses compressed JSON output, and reading it back must lose nothing
  // the columnar writer needs.
  ASSERT_EQ(run({"convert", at("run.mosa"), at("back.json.gz")}).status, 0);
  ASSERT_EQ(run({"convert", at("back.json.gz"), at("again.mosa")}).status, 0);
  EXPECT_EQ(file_text(at("again.mosa")), file_text(at("run.mosa")));
  // The streaming writer of synthesize writes the same bytes as a conversion.
  synthesized("direct.mosa");
  EXPECT_EQ(file_text(at("direct.mosa")), file_text(at("run.mosa")));
}

// Each command is run once on the JSON file and once on its columnar conversion, with the same
// options after the file name, and the two standard outputs must match.
TEST_F(ColumnarProfiles, EveryCommandAnswersAlikeFromEitherFormat) {
  const auto json = synthesized("run.json");
  ASSERT_EQ(run({"convert", json, at("run.mosa")}).status, 0);
  const std::vector<std::vector<std::string>> commands{
      {"info"},
      {"query", "--limit", "5", "--samples", "3"},
      {"query", "--group-by", "metadata", "--metadata-key", "block", "--format", "json"},
      {"boundaries", "--format", "csv"},
      {"exchange-summary", "--format", "json"},
      {"waits"},
      {"calibrate", "--target", "t", "--build-id", "b"},
      {"query", "--unwrap"}};
  for (const auto& command : commands) {
    // The trace shows the command and its first option, so the two query cases and the two
    // calibrate-less format cases stay apart in a failure report.
    SCOPED_TRACE(command.front() + (command.size() > 1 ? " " + command[1] : ""));
    std::vector<std::string> from_json{command.front(), json.string()};
    std::vector<std::string> from_columns{command.front(), at("run.mosa").string()};
    from_json.insert(from_json.end(), command.begin() + 1, command.end());
    from_columns.insert(from_columns.end(), command.begin() + 1, command.end());
    const Outcome a = run(from_json);
    const Outcome b = run(from_columns);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    // info prints lines starting with "file " that give the path and the size, and these differ
    // between formats, so those lines are dropped before comparing.
    EXPECT_EQ(without_file_lines(b.out), without_file_lines(a.out));
  }
  ASSERT_EQ(run({"timeline", json, "--phases", "0-2", "-o", at("a.trace.json")}).status, 0);
  ASSERT_EQ(run({"timeline", at("run.mosa"), "--phases", "0-2", "-o", at("b.trace.json")}).status,
            0);
  // The trace names its source by the file's name, and nothing else differs.
  const auto named_profile = [](std::string text, const std::string& name) {
    // The search resumes where "PROFILE" was just written, which holds neither "run.json" nor
    // "run.mosa", so no occurrence is replaced twice or missed.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
      text.replace(at, name.size(), "PROFILE");
    }
    return text;
  };
  EXPECT_TRUE(named_profile(file_text(at("a.trace.json")), "run.json") ==
              named_profile(file_text(at("b.trace.json")), "run.mosa"));
  // diff between the two formats of one profile must succeed even with the threshold at 0.
  const Outcome diff = run({"diff", json, at("run.mosa"), "--fail-above", "0"});
  EXPECT_EQ(diff.status, 0) << diff.out << diff.err;
}

TEST_F(ColumnarProfiles, TheFormatIsToldByTheFirstBytesNeverByTheName) {
  const auto json = synthesized("run.json");
  ASSERT_EQ(run({"convert", json, at("columns.mosa")}).status, 0);
  // Swapping the extensions means a reader that went by the name would pick the wrong parser and
  // fail.
  std::filesystem::rename(at("columns.mosa"), at("columns.json"));
  std::filesystem::rename(json, at("records.mosa"));
  const Outcome columns = run({"query", at("columns.json")});
  const Outcome records = run({"query", at("records.mosa")});
  ASSERT_EQ(columns.status, 0) << columns.err;
  // The two runs on swapped names must print the same query result.
  EXPECT_EQ(columns.out, records.out);
}

TEST_F(ColumnarProfiles, InfoGivesAColumnarFilesSizePerSample) {
  synthesized("run.mosa");
  const Outcome result = run({"info", at("run.mosa")});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string size = std::to_string(std::filesystem::file_size(at("run.mosa")));
  EXPECT_NE(result.out.find("file size       "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" bytes (columnar), "), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" bytes per sample\n"), std::string::npos) << result.out;
  // 720 samples is 12 tiles times 60 samples per tile, the fixture's synthesize settings.
  EXPECT_NE(result.out.find("samples         720 in"), std::string::npos) << result.out;
}

// Three damages of a valid file: the first half only, one bit flipped at byte 2000, and the byte
// at offset 8 set to 2. Each must give status 1 and a single line naming the file and the fault.
TEST_F(ColumnarProfiles, ADamagedFileIsOneMessageAndStatusOne) {
  synthesized("run.mosa");
  const std::string good = file_text(at("run.mosa"));
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "section table entry of "},
      {"a damaged sample", good.substr(0, 2000) + char(good[2000] ^ 1) + good.substr(2001),
       "checksum "},
      {"a newer version", good.substr(0, 8) + '\2' + good.substr(9),
       "header at byte 8: version 2, expected 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(at("bad.mosa"), c.bytes);
    // convert also needs an output name, and its failure must leave that output absent, as the
    // folder check at the end shows.
    for (const std::string command : {"info", "query", "convert"}) {
      std::vector<std::string> arguments{command, at("bad.mosa").string()};
      if (command == "convert") arguments.push_back(at("out.json").string());
      const Outcome result = run(arguments);
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(result.err.starts_with(at("bad.mosa").string() + ": ")) << result.err;
      EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
      // Exactly one line: the first newline is the last character.
      EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
      EXPECT_TRUE(result.out.empty());
    }
  }
  // Only the good and damaged inputs remain; no out.json from a failed convert.
  EXPECT_EQ(files(), (std::vector<std::string>{"bad.mosa", "run.mosa"})) << "no output left";
}

// .txt is no known format, and .mosa.gz pairs columnar with compression, which is also not
// accepted; both give status 2 naming the accepted endings.
TEST_F(ColumnarProfiles, AnOutputNameOfNoKnownFormatIsAUsageError) {
  const auto json = synthesized("run.json");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"convert", json.string(), at("run.txt").string()},
        std::vector<std::string>{"synthesize", "-o", at("run.mosa.gz").string()}}) {
    const Outcome result = run(arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(".json, .json.gz or .mosa"), std::string::npos) << result.err;
  }
  // Neither the convert nor the synthesize run wrote a file.
  EXPECT_EQ(files(), (std::vector<std::string>{"run.json"}));
}

}  // namespace
