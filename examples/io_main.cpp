// Writes a small profile as the JSON text of a profile file and reads it back.
#include <cstdlib>
#include <iostream>

#include <mosa_io/file_error.hpp>
#include <mosa_io/profile_file.hpp>

int main() {
  // One tile, physical tile 2, holds one sample from cycle 100 to cycle 120 with a single name and
  // value pair.
  const mosa_package::ProfileReport report{
      .clock_hz = 1'000'000'000,
      .tiles = {{.physical_tile = 2,
                 .samples = {{.step = {.operation = "add/op",
                                       .kernel = "add",
                                       .metadata = {{.name = "block", .value = "0"}}},
                              .start_cycle = 100,
                              .end_cycle = 120}}}}};
  const std::string json = mosa_io::format_profile(report);
  std::cout << json;
  try {
    // Any FileError from parsing this reduced document is printed rather than ending the program.
    mosa_io::parse_profile(R"({"format": "mosa-profile", "version": 2})", "old.json");
  } catch (const mosa_io::FileError& error) {
    std::cout << error.what() << '\n';
  }
  // The exit status tells whether parsing the formatted text gives back a report equal to the
  // original.
  return mosa_io::parse_profile(json, "example.json") == report ? EXIT_SUCCESS : EXIT_FAILURE;
}
