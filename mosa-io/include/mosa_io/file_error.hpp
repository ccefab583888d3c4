#pragma once

// The one error of the file layer: a file that cannot be read, parsed or written. Its message is
// one line that says where and what, the way compilers do, e.g.
// run.json:12:31: tiles[0].samples[4].step.kind: expected "Exchange", "Compute",
// "Synchronization" or "Idle", found "compute"

#include <stdexcept>

namespace mosa_io {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace mosa_io
