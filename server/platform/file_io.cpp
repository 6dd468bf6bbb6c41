#include "platform/file_io.hpp"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <unistd.h>

#include <cerrno>

namespace mirel::platform {

namespace {
std::error_code last_error() { return {errno, std::generic_category()}; }
}  // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) return std::unexpected(std::error_code(EIO, std::generic_category()));
    at += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::error_code> read_file(const std::filesystem::path& path,
                                               const std::function<bool(const char*, std::size_t)>& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  char buf[1 << 16];
  std::expected<void, std::error_code> outcome;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      outcome = std::unexpected(last_error());
      break;
    }
    if (n == 0 || !sink(buf, static_cast<std::size_t>(n))) break;
  }
  explicit_bzero(buf, sizeof buf);
  ::close(fd);
  return outcome;
}

}  // namespace mirel::platform
