#pragma once

// The choice of time line on the command line (--unwrap), and the warning a command prints when it
// runs on the modular time line over a profile that the modular time line folds.

#include <CLI/CLI.hpp>
#include <string_view>

#include <mosa_package/profile_columns.hpp>
#include <mosa_profile/time_line.hpp>

namespace mosa_cli {

// Adds the flag --unwrap to `command`: positions on the unwrapped time line instead of the modular
// one. Its help states the time line's one assumption.
void add_unwrap_option(CLI::App& command, bool& unwrap);

constexpr mosa_profile::TimeLine time_line_of(bool unwrap) noexcept {
  return unwrap ? mosa_profile::TimeLine::Unwrapped : mosa_profile::TimeLine::Modular;
}

// On the modular time line over a profile that spans more than one counter period
// (mosa_profile::unwrapped_span), one line on standard error that says so and names --unwrap:
//   mosa-profile query: warning: run.json spans 3 counter periods of 2^32 cycles; the modular
//   time line folds them onto one another (--unwrap keeps them apart)
// (one line). Nothing otherwise; the result is never changed.
void warn_when_folded(std::string_view command, std::string_view file,
                      const mosa_package::ProfileColumns& columns,
                      mosa_profile::TimeLine time_line);

}  // namespace mosa_cli
