#include "profile_loading.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include <mosa_io/columnar_profile_file.hpp>
#include <mosa_io/file_bytes.hpp>
#include <mosa_io/profile_file.hpp>

namespace mosa_cli {
namespace {

// One line on standard error that each report overwrites. Left unfinished (an error is on its
// way), it clears itself so that the error's message starts its own line.
class ProgressLine {
 public:
  ProgressLine() = default;
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() {
    if (shown_ && !finished_) fmt::print(stderr, "\r\x1b[K");
  }

  void show() { shown_ = true; }
  void report(const std::string& text) const {
    if (shown_) fmt::print(stderr, "\r\x1b[K{}", text);
  }
  void finish() {
    if (shown_) fmt::print(stderr, "\n");
    finished_ = true;
  }
  double seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  bool shown_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

double mebibytes(std::uintmax_t bytes) {
  return static_cast<double>(bytes) / (1U << 20U);
}

}  // namespace

// `load(path, progress)`, showing its progress on one line of standard error when it reads more
// than progress_threshold_bytes and standard error is a terminal.
template <typename Load>
auto with_progress_line(const std::filesystem::path& path, const Load& load) {
  const std::string name = path.string();
  ProgressLine progress;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  std::uint64_t largest = 0;
  const auto report_step = [&](const mosa_io::LoadProgress& step) {
    // A small compressed file may hold a large profile: the parsing step then shows.
    if (terminal && step.total > progress_threshold_bytes) progress.show();
    largest = std::max(largest, step.total);
    const double share =
        step.total == 0 ? 1.0 : static_cast<double>(step.done) / static_cast<double>(step.total);
    progress.report(fmt::format("{}: {} {:.0f} MiB, {:.0f}%", name, step.step,
                                mebibytes(step.total), 100.0 * share));
  };
  auto loaded = load(path, report_step);
  progress.report(fmt::format("{}: {:.0f} MiB loaded in {:.1f} s", name, mebibytes(largest),
                              progress.seconds()));
  progress.finish();
  return loaded;
}

mosa_package::ProfileReport load_profile_file(const std::filesystem::path& path) {
  return with_progress_line(path, [](const std::filesystem::path& file, const auto& progress) {
    return mosa_io::load_profile(file, progress);
  });
}

mosa_io::MappedProfile open_profile_file_columns(const std::filesystem::path& path) {
  return with_progress_line(path, [](const std::filesystem::path& file, const auto& progress) {
    return mosa_io::open_profile_columns(file, progress);
  });
}

}  // namespace mosa_cli

namespace mosa_cli {

ProfileFileFormat output_profile_format(const std::string& path, const std::string& option) {
  const std::string_view name(path);
  if (name.ends_with(".mosa")) return ProfileFileFormat::Columnar;
  if (name.ends_with(".json") || name.ends_with(".json.gz")) return ProfileFileFormat::Json;
  throw CLI::ValidationError(option, "a profile file's name ends in .json, .json.gz or .mosa");
}

void save_profile_file(const mosa_package::ProfileReport& report, const std::string& path) {
  if (output_profile_format(path, path) == ProfileFileFormat::Columnar) {
    mosa_io::save_columnar_profile(report, path);
  } else {
    mosa_io::write_file(path, mosa_io::format_profile(report));
  }
}

}  // namespace mosa_cli
