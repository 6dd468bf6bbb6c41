#include "platform/file_io.hpp"

#include <fcntl.h>
#include <string.h>  // explicit_bzero
#include <unistd.h>

#include <cerrno>
#include <random>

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

std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  const int rc = ::fsync(fd);
  const std::error_code error = rc == 0 ? std::error_code() : last_error();
  ::close(fd);
  if (error) return std::unexpected(error);
  return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::random_device random;
  std::filesystem::path tmp = path;
  tmp += ".tmp-" + std::to_string(random()) + std::to_string(random());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_error());
  std::expected<void, std::error_code> outcome = write_all(fd, bytes);
  if (outcome && ::fsync(fd) != 0) outcome = std::unexpected(last_error());
  if (::close(fd) != 0 && outcome) outcome = std::unexpected(last_error());
  if (outcome && ::rename(tmp.c_str(), path.c_str()) != 0) outcome = std::unexpected(last_error());
  if (!outcome) {
    ::unlink(tmp.c_str());
    return outcome;
  }
  (void)flush_folder(path.parent_path());  // the rename is done; a folder that cannot sync changes nothing
  return {};
}

}  // namespace mirel::platform
