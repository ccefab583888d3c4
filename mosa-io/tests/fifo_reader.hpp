#pragma once

// A named pipe in a test folder and a thread that reads everything written into it, to check
// that a writer fills a pipe in place instead of renaming a file onto it.

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace mosa_io_tests {

class FifoReader {
 public:
  explicit FifoReader(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category());
    // Opened before any writer, without blocking, so that a writer's open never waits.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category());
    reader_ = std::thread([this] { read_until_closed(); });
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() {
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }

  // What was written into the pipe, once its writer has closed it; what came before a wait of
  // silence_ms when it never closes (a writer that replaced the pipe instead of filling it).
  std::string received() {
    reader_.join();
    return received_;
  }

  bool still_a_pipe() const { return std::filesystem::is_fifo(path_); }

 private:
  static constexpr int silence_ms = 20'000;

  void read_until_closed() {
    std::array<char, 1 << 16> chunk{};
    pollfd watched{.fd = fd_, .events = POLLIN, .revents = 0};
    while (::poll(&watched, 1, silence_ms) > 0) {
      const ssize_t count = ::read(fd_, chunk.data(), chunk.size());
      if (count == 0) return;  // the writer closed the pipe
      if (count > 0) received_.append(chunk.data(), static_cast<std::size_t>(count));
      if (count < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }

  std::filesystem::path path_;
  int fd_ = -1;
  std::string received_;
  std::thread reader_;
};

}  // namespace mosa_io_tests
