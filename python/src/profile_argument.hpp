#pragma once

// A profile handed to an analysis: a ProfileReport, or a ColumnarProfile whose columns the
// analysis reads in place (over the file's mapping for a columnar file), without records built.

#include <memory>
#include <string>
#include <utility>

#include <mosa_io/columnar_profile_file.hpp>

#include "convert.hpp"

namespace mosa_python {

// What a ColumnarProfile holds; the shared pointer is its Python object's holder.
using OpenedProfile = mosa_io::MappedProfile;

// `analysis(report)` or `analysis(columns)` of `profile`, with the GIL released. The Python
// argument keeps a report alive, and a held pointer keeps a columnar profile's mapping alive,
// while the analysis runs. Anything else raises TypeError naming `name`.
template <class Analysis>
auto analyse_profile(py::handle profile, const char* name, Analysis analysis) {
  if (py::isinstance<ProfileReport>(profile)) {
    const ProfileReport& report = profile.cast<const ProfileReport&>();
    const py::gil_scoped_release release;
    return analysis(report);
  }
  if (py::isinstance<OpenedProfile>(profile)) {
    const auto opened = profile.cast<std::shared_ptr<OpenedProfile>>();
    const py::gil_scoped_release release;
    return analysis(std::as_const(opened->columns));
  }
  throw py::type_error(std::string(name) + ": expected ProfileReport or ColumnarProfile, found " +
                       type_name(profile));
}

}  // namespace mosa_python
