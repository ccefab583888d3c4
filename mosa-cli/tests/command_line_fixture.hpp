#pragma once

// The fixture of the end-to-end tests: a fresh folder per test and the real `mosa-profile`
// executable run in it as a child process, its exit status and streams captured.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

namespace command_line_testing {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string quoted(const std::string& argument) {
  std::string text = "'";
  for (const char c : argument) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// A fresh folder per test, holding the inputs, the outputs and the captured streams.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / (std::string("mosa-cli-") + info->name() + "-" +
                                           std::to_string(std::random_device{}()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path at(const std::string& name) const { return folder_ / name; }

  Outcome run(const std::vector<std::string>& arguments) const {
    std::string command = quoted(MOSA_PROFILE_EXECUTABLE);
    for (const auto& argument : arguments) command += " " + quoted(argument);
    command += " >" + quoted(at(".stdout")) + " 2>" + quoted(at(".stderr")) + " </dev/null";
    const int status = std::system(command.c_str());
    Outcome result{.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   .out = file_text(at(".stdout")),
                   .err = file_text(at(".stderr"))};
    fs::remove(at(".stdout"));
    fs::remove(at(".stderr"));
    return result;
  }

  // Names of the files in the folder, sorted.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // A synthetic profile written by the executable itself.
  fs::path synthesized(const std::string& name, const std::string& seed = "7") const {
    const Outcome run_result = this->run({"synthesize", "--tiles", "12", "--samples-per-tile", "60",
                                          "--seed", seed, "-o", at(name)});
    EXPECT_EQ(run_result.status, 0) << run_result.err;
    return at(name);
  }

 private:
  fs::path folder_;
};

}  // namespace command_line_testing
