#pragma once

// What `mosa-profile info` prints about a profile, shared with the HTML report.

#include <string>

#include <mosa_package/profile.hpp>

namespace mosa_cli {

// The lines of `info`: file (`file` as given), tiles, samples, clock, counter wraps, time origin,
// entry span, time line spans, counter periods, kinds, kernels and metadata names.
std::string info_text(const std::string& file, const mosa_package::ProfileReport& report);

}  // namespace mosa_cli
