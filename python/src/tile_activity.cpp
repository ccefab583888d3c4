// What the tiles were doing over time, on a grid of rows of tiles and bins of time.

#include <cstddef>

#include "binder.hpp"
#include "module.hpp"
#include "profile_argument.hpp"

namespace mosa_python {

// Registers the cell record, its list type and the map record on the module, then defines the
// tile_activity function that builds a map from a profile.
void bind_tile_activity(py::module_& module) {
  bind_record<TileActivityCell>(
      module,
      "One row of tiles over one bin of time: the tile-cycles of each step kind, and the kind "
      "that filled it most.");
  bind_record_list<TileActivityCell>(module, "TileActivityCellList");
  bind_record<TileActivityMap>(module,
                               "The cells of a profile's activity grid that some sample covers, "
                               "by row, then by bin.");

  // Everything after profile is keyword-only; the defaults give a grid of up to 100 by 100 on the
  // modular time line.
  module.def(
      "tile_activity",
      [](py::handle profile, py::handle max_rows, py::handle max_bins, py::handle time_line) {
        // Each option is converted from its Python value before any analysis starts, and each
        // conversion is given its argument name for the error it may raise.
        const mosa_profile::TileActivityOptions options{
            .max_rows = from_python<std::size_t>(max_rows, "max_rows"),
            .max_bins = from_python<std::size_t>(max_bins, "max_bins"),
            .time_line = from_python<mosa_profile::TimeLine>(time_line, "time_line")};
        // The generic lambda lets one call to mosa_profile::tile_activity serve whichever profile
        // form analyse_profile passes in.
        return analyse_profile(profile, "profile", [&options](const auto& columns_or_report) {
          return mosa_profile::tile_activity(columns_or_report, options);
        });
      },
      py::arg("profile"), py::kw_only(), py::arg("max_rows") = 100, py::arg("max_bins") = 100,
      py::arg("time_line") = "modular",
      "The TileActivityMap of the profile (a ProfileReport or a ColumnarProfile, read in place): "
      "at most max_rows rows of consecutive tiles by at most max_bins bins of time.");
}

}  // namespace mosa_python
