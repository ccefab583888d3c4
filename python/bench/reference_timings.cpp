// The C++ side of python/bench/benchmark.py: the same calls as the Python benchmark, timed in
// C++. Usage: mosa_python_reference FILE REPEATS. Prints one JSON object of per-run
// milliseconds: {"load_ms": [...], "query_ms": [...]}, where load is mosa_io::load_profile (the
// command line's loader) and query the default query over the loaded profile.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <mosa_io/profile_file.hpp>
#include <mosa_profile/query.hpp>

namespace {

template <class Call>
double milliseconds(Call call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string json_list(const std::vector<double>& values) {
  std::string text = "[";
  for (const double value : values) {
    text += (text.size() > 1 ? ", " : "") + std::to_string(value);
  }
  return text + "]";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: mosa_python_reference FILE REPEATS\n", stderr);
    return 2;
  }
  const std::string file = argv[1];
  const int repeats = std::atoi(argv[2]);
  std::vector<double> loads;
  std::vector<double> queries;
  mosa_package::ProfileReport profile;
  for (int run = 0; run < repeats; ++run) {
    loads.push_back(milliseconds([&] { profile = mosa_io::load_profile(file); }));
  }
  for (int run = 0; run < repeats; ++run) {
    mosa_profile::QueryReport report;
    queries.push_back(milliseconds([&] { report = mosa_profile::query(profile, {}); }));
    if (report.groups.empty()) return 1;
  }
  std::printf("{\"load_ms\": %s, \"query_ms\": %s}\n", json_list(loads).c_str(),
              json_list(queries).c_str());
  return 0;
}
