#pragma once

// A plain file mapped into memory for one pass of a parser over it: the pages already passed can
// be handed back while parsing goes on, so that a large file does not stay in the process's
// memory beside the records made from it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <mosa_io/file_bytes.hpp>

namespace mosa_io::detail {

class MappedFile {
 public:
  // The regular, non-empty file at `path`, mapped read-only and followed by at least `padding`
  // zero bytes; unless `read_in` is false, its pages are read in first, reported to `progress`
  // as "reading" (otherwise they are read as they are touched). Empty when the file cannot be
  // mapped that way (an empty file, a pipe), for the caller to read it instead. Throws FileError
  // naming the file when it cannot be opened.
  static std::optional<MappedFile> open(const std::filesystem::path& path, std::size_t padding,
                                        const ProgressCallback& progress, bool read_in = true);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();

  // The file's bytes; the padding follows them.
  std::string_view bytes() const { return {data_, size_}; }

  // Hands back the whole pages before `offset`. They stay readable: touched again, they are read
  // again from the file.
  void release_before(std::size_t offset);

 private:
  MappedFile(char* data, std::size_t size, std::size_t mapped) noexcept
      : data_(data), size_(size), mapped_(mapped) {}
  char* data_;
  std::size_t size_;
  std::size_t mapped_;  // bytes of the mapping, padding included
  std::size_t released_ = 0;
};

}  // namespace mosa_io::detail
