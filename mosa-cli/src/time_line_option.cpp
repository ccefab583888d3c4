/*
 * Registers the --unwrap flag and, on the modular time line only, prints one warning line on
 * standard error for a profile that the modular time line folds; the result is never changed.
 * warn_when_folded computes the span with unwrapped_span, and warn_of_span prints only when
 * folds_on_modular_time_line says so.
 */
#include "time_line_option.hpp"

#include <cstdio>
#include <fmt/format.h>

#include <mosa_profile/time_line_span.hpp>

namespace mosa_cli {

void add_unwrap_option(CLI::App& command, bool& unwrap) {
  command.add_flag("--unwrap", unwrap,
                   "place samples on the unwrapped time line, for profiles longer than one counter "
                   "period (2^32 cycles); assumes that each tile's consecutive samples start less "
                   "than 2^32 cycles apart");
}

namespace {

void warn_of_span(std::string_view command, std::string_view file,
                  const mosa_profile::UnwrappedSpan& span) {
  if (!mosa_profile::folds_on_modular_time_line(span)) return;
  fmt::print(stderr,
             "mosa-profile {}: warning: {} spans {} counter periods of 2^32 cycles; the modular "
             "time line folds them onto one another (--unwrap keeps them apart)\n",
             command, file, span.counter_periods);
}

}  // namespace

void warn_when_folded(std::string_view command, std::string_view file,
                      const mosa_package::ProfileColumns& columns,
                      mosa_profile::TimeLine time_line) {
  // The unwrapped time line keeps counter periods apart, so the span is not even computed there.
  if (time_line != mosa_profile::TimeLine::Modular) return;
  warn_of_span(command, file, mosa_profile::unwrapped_span(columns));
}

}  // namespace mosa_cli
