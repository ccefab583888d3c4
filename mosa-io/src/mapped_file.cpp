/*
 * Maps a whole regular file read-only into memory, followed by zeroed padding bytes, and owns the
 * mapping until it is destroyed. open throws when the file cannot be opened and returns no value
 * for other failures. It can also touch every page first so that reading progress can be reported.
 * release_before lets a reader drop the pages it has passed, which keeps the resident part small
 * while the mapping stays valid.
 */
#include "mapped_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <mosa_io/file_error.hpp>

namespace mosa_io::detail {
namespace {

constexpr std::size_t reading_step = std::size_t{1} << 20;

std::size_t page_size() {
  return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Rounds up to a multiple of the page size: with 4096-byte pages, 5000 bytes give 8192.
std::size_t whole_pages(std::size_t bytes) {
  const std::size_t page = page_size();
  return (bytes + page - 1) / page * page;
}

}  // namespace

std::optional<MappedFile> MappedFile::open(const std::filesystem::path& path, std::size_t padding,
                                           const ProgressCallback& progress, bool read_in) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    throw FileError(path.string() + ": cannot open: " + std::strerror(errno));
  }
  struct stat status {};
  // Non-regular and empty files give no mapping rather than an error.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
    ::close(fd);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  const std::size_t mapped = whole_pages(size + padding);
  // Zero pages for the whole span, then the file over its start: the padding after the file's
  // last byte reads as zeros whether or not the file ends on a page boundary.
  void* span = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (span == MAP_FAILED) {
    ::close(fd);
    return std::nullopt;
  }
  // MAP_FIXED replaces the start of the zero span. The descriptor can be closed next because the
  // mapping keeps the file.
  void* file = ::mmap(span, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  ::close(fd);
  if (file == MAP_FAILED) {
    ::munmap(span, mapped);
    return std::nullopt;
  }
  ::madvise(span, size, MADV_SEQUENTIAL);
  MappedFile result(static_cast<char*>(span), size, mapped);
  if (!read_in) return result;
  // Read the pages in now, so that the reading can be reported.
  const std::size_t page = page_size();
  // volatile keeps the compiler from dropping the reads that fault each page in. One byte per page
  // is enough, and progress is reported after each 1 MiB.
  volatile char sink = 0;
  for (std::size_t offset = 0; offset < size; offset += reading_step) {
    const std::size_t end = std::min(size, offset + reading_step);
    for (std::size_t at = offset; at < end; at += page)
      sink = static_cast<char>(sink ^ result.data_[at]);
    if (progress) progress({.step = "reading", .done = end, .total = size});
  }
  return result;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(other.size_),
      mapped_(other.mapped_),
      released_(other.released_) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(data_, mapped_);
}

void MappedFile::release_before(std::size_t offset) {
  const std::size_t page = page_size();
  // Only whole pages below offset are dropped, and released_ only grows. With 4096-byte pages,
  // offset 10000 releases up to 8192, and a later smaller offset does nothing.
  const std::size_t end = std::min(offset, size_) / page * page;
  if (end <= released_) return;
  ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

}  // namespace mosa_io::detail
