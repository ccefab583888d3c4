#pragma once

// What `mosa-profile info` prints about a profile, shared with the HTML report.

#include <string>

#include <mosa_io/columnar_profile_file.hpp>

namespace mosa_cli {

// The lines of `info`: file (`file` as given), tiles, samples, clock, counter wraps, time origin,
// entry span, time line spans, counter periods, kinds, kernels and metadata names; for a
// columnar file also its size and what it holds.
std::string info_text(const std::string& file, const mosa_io::MappedProfile& source);

}  // namespace mosa_cli
