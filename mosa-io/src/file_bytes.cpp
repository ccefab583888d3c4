/*
 * Reads and writes whole files as byte strings, decompressing or compressing with zlib's gzip
 * format when the path ends in ".gz". Reading opens the file and takes its size with fstat. It
 * then either reads into a buffer sized from that size or inflates the stream, reports progress
 * after each chunk, and leaves `padding` zero bytes after the content. Writing goes to a randomly
 * named temporary file in the same directory, which is fsynced and closed, then renamed over the
 * target, or copied into it when the target is a device, pipe or socket; on any failure the
 * temporary file is removed. Every failure throws FileError with the path and, where there is one,
 * the system's message.
 */
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include <mosa_io/file_bytes.hpp>
#include <mosa_io/file_error.hpp>

#include "temporary_file.hpp"

namespace mosa_io {

namespace detail {

// Builds "." + file name + ".tmp-" + process id + "-" + 16 hex digits in the target's own
// directory, so the later rename stays within one directory. For "d/out.csv" and process 42 the
// result is "d/.out.csv.tmp-42-" followed by the digits.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  std::random_device entropy;
  // Two draws make up 64 bits: the first is shifted into the high half and the second is xored
  // into the low half.
  const std::uint64_t draw = (std::uint64_t{entropy()} << 32) ^ entropy();
  std::array<char, 16> hex{};
  // Digit i is the i-th four-bit group from the low end, so every bit of the draw shows up in the
  // name.
  for (std::size_t i = 0; i < hex.size(); ++i) hex[i] = "0123456789abcdef"[(draw >> (4 * i)) & 15];
  std::filesystem::path name = path.filename();
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::string(hex.data(), hex.size());
  return path.parent_path() / ("." + name.string());
}

}  // namespace detail

namespace {

using detail::temporary_beside;

// One mebibyte: the largest piece read, written or passed to zlib at a time, and the size of the
// zlib buffers.
constexpr std::size_t chunk_size = std::size_t{1} << 20;

bool is_gzip_name(const std::filesystem::path& path) {
  return path.extension() == ".gz";
}

// Messages take the form "path: what". fail_errno adds the action and strerror's text, as in
// "a.csv: cannot open: " followed by the system message.
[[noreturn]] void fail(const std::filesystem::path& path, std::string_view what) {
  throw FileError(path.string() + ": " + std::string(what));
}

[[noreturn]] void fail_errno(const std::filesystem::path& path, std::string_view action,
                             int error) {
  fail(path, std::string(action) + ": " + std::strerror(error));
}

// Owns a file descriptor; closing on destruction ignores errors (only for the failure paths).
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  // The moved-from object is left holding -1, so only one of the two objects closes the
  // descriptor.
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and returns errno of a failed close, or 0.
  int close() {
    const int result = ::close(fd_);
    // Set to -1 whatever close returned, so the destructor never closes the number again after the
    // system may have given it to another file.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The size is taken with fstat on the open descriptor, not with stat on the path, so it belongs to
// the file actually being read. Opening a directory read-only can succeed, so a directory is
// rejected here with its own message.
FileDescriptor open_for_reading(const std::filesystem::path& path, std::uint64_t& size) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) fail_errno(path, "cannot open", errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) fail_errno(path, "cannot read", errno);
  if (S_ISDIR(status.st_mode)) fail(path, "cannot read: Is a directory");
  // A negative st_size becomes 0. A pipe or device reporting 0 is still read in full through
  // read_plain's path for bytes beyond the size.
  size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  return fd;
}

// Reads up to `length` bytes, retrying after interruptions; returns the count, 0 at the end.
std::size_t read_some(const std::filesystem::path& path, int fd, char* data, std::size_t length) {
  // Retries only on EINTR; any other error throws, and 0 is returned at the end of the file.
  for (;;) {
    const ssize_t count = ::read(fd, data, length);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) fail_errno(path, "cannot read", errno);
  }
}

// The progress callback may be empty; reading reports under the step "reading".
void report(const ProgressCallback& progress, std::uint64_t done, std::uint64_t total) {
  if (progress) progress({.step = "reading", .done = done, .total = total});
}

// Reads into a buffer sized from the file's size plus `padding`, so that a file that keeps its
// size while being read is never copied to a larger buffer.
std::string read_plain(const std::filesystem::path& path, int fd, std::uint64_t size,
                       std::size_t padding, const ProgressCallback& progress) {
  std::string bytes(static_cast<std::size_t>(size) + padding, '\0');
  std::size_t length = 0;
  for (;;) {
    std::size_t count = 0;
    // While fewer than `size` bytes have arrived, reads go straight into the buffer, at most one
    // mebibyte at a time and never past `size`.
    if (length < size) {
      count = read_some(path, fd, bytes.data() + length,
                        std::min(chunk_size, static_cast<std::size_t>(size) - length));
    } else {
      // The file grew since its size was taken: append what follows.
      std::array<char, 4096> more{};
      count = read_some(path, fd, more.data(), more.size());
      // Inserts at `length`, which is before the padding, so the padding stays at the end.
      bytes.replace(length, 0, more.data(), count);
    }
    if (count == 0) break;
    length += count;
    // The total is the larger of the recorded size and the bytes read so far, so done never
    // exceeds total even when the file grew.
    report(progress, length, std::max<std::uint64_t>(size, length));
  }
  bytes.resize(length);
  // Leaves exactly the bytes read plus `padding` zero bytes, whether the file shrank (unread zeros
  // are dropped) or grew. For example, size 10 and padding 4 give a 14-byte buffer; 3 more bytes
  // arriving make 13 bytes of content and 17 in all.
  bytes.resize(length + padding);
  return bytes;
}

// The size recorded in a gzip stream's last four bytes (modulo 2^32): a hint for the output
// buffer, never trusted beyond that.
std::uint64_t recorded_size_hint(int fd, std::uint64_t size) {
  // pread does not move the file offset, so the later sequential reads still start at byte 0. The
  // four trailer bytes are little-endian: 00 10 00 00 gives 4096. A file shorter than four bytes,
  // or a failed pread, gives 0.
  if (size < 4) return 0;
  std::array<unsigned char, 4> trailer{};
  if (::pread(fd, trailer.data(), trailer.size(), static_cast<off_t>(size - 4)) != 4) return 0;
  const std::uint64_t recorded = trailer[0] | (std::uint64_t{trailer[1]} << 8) |
                                 (std::uint64_t{trailer[2]} << 16) |
                                 (std::uint64_t{trailer[3]} << 24);
  // Deflate never compresses better than about 1032 to 1.
  return std::min(recorded, size * 1032);
}

class Inflater {
 public:
  // The value-initialised z_stream leaves zalloc, zfree and opaque null, which makes zlib use its
  // default allocators. The destructor frees the inflate state on every path, including the throws
  // below.
  explicit Inflater(const std::filesystem::path& path) {
    // 16 + MAX_WBITS: gzip framing only, so that a file without a gzip header is an error.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) fail(path, "cannot start gzip decoding");
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() { inflateEnd(&stream_); }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

std::string read_gzip(const std::filesystem::path& path, int fd, std::uint64_t size,
                      std::size_t padding, const ProgressCallback& progress) {
  std::string bytes;
  // Reserves the hinted size plus the padding plus 4096 bytes, so that with an exact hint the loop
  // below fills reserved room without reallocating.
  bytes.reserve(static_cast<std::size_t>(recorded_size_hint(fd, size)) + padding + 4096);
  std::vector<char> input(chunk_size);
  Inflater inflater(path);
  z_stream& stream = inflater.stream();
  std::uint64_t consumed = 0;  // compressed bytes read from the file
  std::uint64_t member_start = 0;
  bool member_done = false;
  bool at_file_end = false;
  for (;;) {
    // Refills the input only after inflate has used up the previous chunk. A read of 0 bytes marks
    // the end of the file.
    if (stream.avail_in == 0 && !at_file_end) {
      const std::size_t count = read_some(path, fd, input.data(), input.size());
      at_file_end = count == 0;
      consumed += count;
      stream.next_in = reinterpret_cast<Bytef*>(input.data());
      stream.avail_in = static_cast<uInt>(count);
      // Progress counts compressed bytes read against the file's size.
      report(progress, consumed, std::max(size, consumed));
    }
    // With the input drained at the end of the file: an empty file is not gzip, a member still
    // open means the data was cut short, and otherwise every member has ended.
    if (stream.avail_in == 0 && at_file_end) {
      if (consumed == 0) fail(path, "not a gzip file: the file is empty");
      if (!member_done) fail(path, "truncated gzip stream: the file ends inside compressed data");
      break;
    }
    if (member_done) {
      // Another gzip member follows, as in files joined with cat.
      inflateReset(&stream);
      member_done = false;
      // The file offset where the next member starts: bytes consumed minus those still unread. For
      // example, 1000 read with 200 unread gives 800.
      member_start = consumed - stream.avail_in;
    }
    // Fill the reserved room first, so that an exact size hint means no reallocation.
    const std::size_t length = bytes.size();
    const std::size_t room = bytes.capacity() - length;
    // With at least 4096 bytes of spare capacity, inflate writes into that room, at most one
    // mebibyte of it; otherwise the string grows by a whole mebibyte. Capacity 5000 and size 0
    // give a step of 5000.
    const std::size_t step = room >= 4096 ? std::min(room, chunk_size) : chunk_size;
    bytes.resize(length + step);
    stream.next_out = reinterpret_cast<Bytef*>(bytes.data() + length);
    stream.avail_out = static_cast<uInt>(step);
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Trims the string back to what inflate actually wrote, so between calls its size is the
    // decoded length.
    bytes.resize(length + step - stream.avail_out);
    if (status == Z_STREAM_END) {
      member_done = true;
    } else if (status == Z_DATA_ERROR) {
      const std::uint64_t position = consumed - stream.avail_in;
      // A failure in the first member before any output and within the first ten bytes, where a
      // gzip header's fixed fields lie, is reported as "not a gzip file" rather than as a corrupt
      // stream.
      if (member_start == 0 && stream.total_out == 0 && position <= 10) {
        fail(path, "not a gzip file");
      }
      fail(path, "corrupt gzip stream (" + std::string(stream.msg ? stream.msg : "invalid data") +
                     ") near byte " + std::to_string(position));
    } else if (status == Z_MEM_ERROR) {
      fail(path, "out of memory while decompressing");
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      fail(path, "corrupt gzip stream");
    }
  }
  return bytes;
}

void write_all(const std::filesystem::path& path, int fd, const char* data, std::size_t length) {
  // Loops over partial writes and retries after EINTR, writing at most one mebibyte per call.
  while (length > 0) {
    const ssize_t count = ::write(fd, data, std::min(length, chunk_size));
    if (count < 0) {
      if (errno == EINTR) continue;
      fail_errno(path, "cannot write", errno);
    }
    data += count;
    length -= static_cast<std::size_t>(count);
  }
}

class Deflater {
 public:
  explicit Deflater(const std::filesystem::path& path) {
    // windowBits 16 + MAX_WBITS selects the gzip header and trailer; level, memory level and
    // strategy are zlib's defaults.
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      fail(path, "cannot start gzip encoding");
    }
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { deflateEnd(&stream_); }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

void write_gzip(const std::filesystem::path& path, int fd, std::string_view bytes) {
  Deflater deflater(path);
  z_stream& stream = deflater.stream();
  std::vector<char> output(chunk_size);
  std::size_t offset = 0;
  for (;;) {
    // Feeds the input one mebibyte at a time. The last piece is passed with Z_FINISH, so even
    // empty input gets a complete, empty gzip stream.
    const std::size_t input = std::min(bytes.size() - offset, chunk_size);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
    stream.avail_in = static_cast<uInt>(input);
    offset += input;
    const int flush = offset == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(output.data());
      stream.avail_out = static_cast<uInt>(output.size());
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) fail(path, "gzip encoding failed");
      write_all(path, fd, output.data(), output.size() - stream.avail_out);
    } while (stream.avail_out == 0);
    // Z_STREAM_END comes only after Z_FINISH once all output is out; otherwise the next piece of
    // input is fed.
    if (status == Z_STREAM_END) return;
  }
}

// True when `path` names an existing device, pipe or socket, after following links.
bool is_special_file(const std::filesystem::path& path) {
  struct stat status {};
  // stat follows links, so a link to a device counts as special. A missing path gives false, so
  // the rename then creates the file.
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// Overwrites the existing special file through an O_WRONLY open, with neither O_CREAT nor O_TRUNC.
// Every error is reported against the target path. `from` closes quietly in its destructor, while
// `to` is closed explicitly so that a failed close is reported.
void copy_into(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  const FileDescriptor from(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) fail_errno(path, "cannot write", errno);
  FileDescriptor to(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  if (to.get() < 0) fail_errno(path, "cannot write", errno);
  std::vector<char> chunk(chunk_size);
  for (;;) {
    const ssize_t count = ::read(from.get(), chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) fail_errno(path, "cannot write", errno);
    if (count == 0) break;
    write_all(path, to.get(), chunk.data(), static_cast<std::size_t>(count));
  }
  if (const int error = to.close(); error != 0) fail_errno(path, "cannot write", error);
}

void write_contents(const std::filesystem::path& path, int fd, std::string_view bytes) {
  if (is_gzip_name(path)) {
    write_gzip(path, fd, bytes);
  } else {
    write_all(path, fd, bytes.data(), bytes.size());
  }
  // fsync runs before the close and the rename, so the content is on disk before the target name
  // points at it.
  if (::fsync(fd) != 0) fail_errno(path, "cannot write", errno);
}

}  // namespace

std::string read_file_padded(const std::filesystem::path& path, std::size_t padding,
                             const ProgressCallback& progress) {
  std::uint64_t size = 0;
  FileDescriptor fd = open_for_reading(path, size);
  // Rejects a size above half of size_t's range before any buffer is sized from it.
  if (size > std::numeric_limits<std::size_t>::max() / 2) fail(path, "too large to read");
  // The plain path sizes its buffer with the padding already included; the gzip result gets its
  // padding appended afterwards.
  if (!is_gzip_name(path)) return read_plain(path, fd.get(), size, padding, progress);
  std::string bytes = read_gzip(path, fd.get(), size, padding, progress);
  bytes.resize(bytes.size() + padding);
  return bytes;
}

std::string read_file(const std::filesystem::path& path, const ProgressCallback& progress) {
  return read_file_padded(path, 0, progress);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary;
  int fd = -1;
  // Up to nine names are tried while open reports that the file exists (EEXIST); any other error
  // fails at once. O_EXCL keeps an existing file from ever being reused.
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporary_beside(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 8)) fail_errno(path, "cannot write", errno);
  }
  // From here the descriptor is owned, so a throw closes it before the catch removes the temporary
  // file.
  FileDescriptor file(fd);
  try {
    // Order matters: write and fsync, then close with its error checked, then move into place, so
    // the target is never replaced by a file whose write or close failed.
    write_contents(path, file.get(), bytes);
    if (const int error = file.close(); error != 0) fail_errno(path, "cannot write", error);
    detail::put_in_place(temporary, path);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

namespace detail {

void put_in_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
  // Renaming over a device, pipe or socket would replace the node itself, so its content is copied
  // into it instead and the temporary file is then removed. A regular or missing target is
  // replaced by the rename.
  if (is_special_file(path)) {
    copy_into(temporary, path);
    ::unlink(temporary.c_str());
    return;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) fail_errno(path, "cannot write", errno);
}

}  // namespace detail

}  // namespace mosa_io
