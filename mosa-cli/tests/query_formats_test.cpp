// query and diff analyse a columnar file in place: their answers, in every output format and
// under every kind of option, are the bytes they give for the same profile in JSON.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "command_line_fixture.hpp"

namespace {

using command_line_testing::CommandLine;
using command_line_testing::file_text;
using command_line_testing::Outcome;

// Options of the query, one set per line: grouping, order, every selection, limits, listings and
// both time lines.
const std::vector<std::vector<std::string>> query_option_sets{
    {},
    {"--group-by", "phase", "--sort-by", "work-cycles", "--samples", "5"},
    {"--group-by", "tile", "--tiles", "0-5,9", "--kind", "compute", "--sort-by", "samples"},
    {"--group-by", "metadata", "--metadata-key", "kernelSpec", "--metadata", "block"},
    {"--kernel", "kernel16", "--shared-clock", "--samples", "3", "--sort-by", "maximum-cycles"},
    {"--at-offset", "30000", "--group-by", "kind", "--samples", "4"},
    {"--group-by", "operation", "--operation-contains", "op", "--phases", "1-3", "--limit", "3",
     "--sort-by", "name"},
    {"--metadata", "block=0", "--kind", "compute", "--samples", "2"},
    {"--unwrap", "--group-by", "kind", "--samples", "4"},
    {"--unwrap", "--group-by", "phase", "--limit", "6"},
};

const std::vector<std::string> formats{"table", "csv", "json"};

// `arguments` with `options` and `--format format -o output` after them.
std::vector<std::string> with_options(std::vector<std::string> arguments,
                                      const std::vector<std::string>& options,
                                      const std::string& format, const std::string& output) {
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), {"--format", format, "-o", output});
  return arguments;
}

// The formats option set `index` is written in: JSON, and one of the three in turn.
std::vector<std::string> formats_of(std::size_t index) {
  if (formats[index % formats.size()] == "json") return {"json"};
  return {formats[index % formats.size()], "json"};
}

class QueryFormats : public CommandLine {
 protected:
  // Writes the profile of `json` to `path` in JSON (columnar = false) or as its columnar
  // conversion, always under the same name, so that answers that name their files still compare
  // byte for byte.
  void place_profile(const std::filesystem::path& json, const std::filesystem::path& path,
                     bool columnar) {
    std::filesystem::path source = json;
    if (columnar) {
      source += ".mosa";
      if (!std::filesystem::exists(source)) {
        const Outcome converted = run({"convert", json.string(), source.string()});
        ASSERT_EQ(converted.status, 0) << converted.err;
      }
    }
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
  }

  // The answers of `arguments` and `options` in `format` for the profiles of `jsons` placed at
  // `paths`, first in JSON, then columnar: status, standard error and output file alike.
  void expect_same_answers(const std::vector<std::string>& arguments,
                           const std::vector<std::filesystem::path>& jsons,
                           const std::vector<std::filesystem::path>& paths,
                           const std::vector<std::string>& options, const std::string& format) {
    SCOPED_TRACE(arguments.front() + " " + format + " " + testing::PrintToString(options));
    std::vector<Outcome> outcomes;
    for (const bool columnar : {false, true}) {
      for (std::size_t i = 0; i < jsons.size(); ++i) place_profile(jsons[i], paths[i], columnar);
      const std::string output = at(columnar ? "columnar.out" : "json.out").string();
      outcomes.push_back(run(with_options(arguments, options, format, output)));
    }
    ASSERT_NE(outcomes[0].status, 1) << outcomes[0].err;
    EXPECT_EQ(outcomes[1].status, outcomes[0].status);
    EXPECT_EQ(outcomes[1].err, outcomes[0].err);
    EXPECT_FALSE(file_text(at("json.out")).empty());
    EXPECT_EQ(file_text(at("columnar.out")), file_text(at("json.out")));
  }
};

TEST_F(QueryFormats, QueryAnswersAColumnarFileAsItsJsonFile) {
  const auto json = synthesized("profile.json");
  for (std::size_t i = 0; i < query_option_sets.size(); ++i) {
    for (const std::string& format : formats_of(i)) {
      expect_same_answers({"query", at("profile").string()}, {json}, {at("profile")},
                          query_option_sets[i], format);
    }
  }
  // A profile over three counter periods: --unwrap changes its answers, and the modular time
  // line warns on standard error.
  ASSERT_EQ(run({"synthesize", "--tiles", "6", "--samples-per-tile", "40", "--seed", "3",
                 "--counter-periods", "3", "-o", at("long.json").string()})
                .status,
            0);
  for (const auto& options : {std::vector<std::string>{}, query_option_sets.back()}) {
    expect_same_answers({"query", at("long").string()}, {at("long.json")}, {at("long")}, options,
                        "json");
  }
}

TEST_F(QueryFormats, DiffComparesColumnarFilesAsTheirJsonFiles) {
  const auto before = synthesized("before.json", "1");
  const auto after = synthesized("after.json", "2");
  const std::vector<std::vector<std::string>> option_sets{
      {},
      {"--group-by", "phase", "--limit", "5"},
      {"--kind", "compute", "--fail-above", "5"},
      {"--group-by", "metadata", "--metadata-key", "block", "--fail-above", "1000"},
      {"--unwrap", "--tiles", "2-7", "--sort-by", "name"}};
  for (std::size_t i = 0; i < option_sets.size(); ++i) {
    for (const std::string& format : formats_of(i)) {
      expect_same_answers({"diff", at("left").string(), at("right").string()}, {before, after},
                          {at("left"), at("right")}, option_sets[i], format);
    }
  }
}

}  // namespace
