#pragma once
// A file read front to back in blocks, for the backup and restore streams
// that never hold a whole file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace mirel {

class FileBlocks {
 public:
  static std::expected<FileBlocks, std::error_code> open(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    return FileBlocks(fd);
  }
  FileBlocks(FileBlocks&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  FileBlocks(const FileBlocks&) = delete;
  FileBlocks& operator=(const FileBlocks&) = delete;
  FileBlocks& operator=(FileBlocks&&) = delete;
  ~FileBlocks() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Fills `into` and gives the count read: fewer only at the end of the
  // file (0 there).
  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) {
    std::size_t got = 0;
    while (got < into.size()) {
      const ssize_t r = ::read(fd_, into.data() + got, into.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

 private:
  explicit FileBlocks(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace mirel
