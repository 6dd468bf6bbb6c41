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

namespace {
// Writes `bytes` to a new file beside `path` ("{name}.tmp-{random}", mode
// 0600) and flushes it. Gives its name; on failure nothing is left.
std::expected<std::filesystem::path, std::error_code> write_temporary(const std::filesystem::path& path,
                                                                      std::string_view bytes) {
  std::random_device random;
  std::filesystem::path tmp = path;
  tmp += std::string(kTemporaryMark) + std::to_string(random()) + std::to_string(random());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(last_error());
  std::expected<void, std::error_code> outcome = write_all(fd, bytes);
  if (outcome && ::fsync(fd) != 0) outcome = std::unexpected(last_error());
  if (::close(fd) != 0 && outcome) outcome = std::unexpected(last_error());
  if (!outcome) {
    ::unlink(tmp.c_str());
    return std::unexpected(outcome.error());
  }
  return tmp;
}
}  // namespace

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  auto tmp = write_temporary(path, bytes);
  if (!tmp) return std::unexpected(tmp.error());
  if (::rename(tmp->c_str(), path.c_str()) != 0) {
    const std::error_code error = last_error();
    ::unlink(tmp->c_str());
    return std::unexpected(error);
  }
  (void)flush_folder(path.parent_path());  // the rename is done; a folder that cannot sync changes nothing
  return {};
}

std::expected<bool, std::error_code> create_file_once(const std::filesystem::path& path, std::string_view bytes) {
  auto tmp = write_temporary(path, bytes);
  if (!tmp) return std::unexpected(tmp.error());
  // link() gives the whole file its final name, and never over a file there.
  const int rc = ::link(tmp->c_str(), path.c_str());
  const std::error_code error = rc == 0 ? std::error_code() : last_error();
  ::unlink(tmp->c_str());
  if (error) {
    // Another writer's file took the name first (its clean-up may even have
    // taken our temporary file): that file is the one.
    if (error.value() == EEXIST || ::access(path.c_str(), F_OK) == 0) return false;
    return std::unexpected(error);
  }
  (void)flush_folder(path.parent_path());  // the name is given; a folder that cannot sync changes nothing
  return true;
}

bool is_temporary_file_of(const std::filesystem::path& file, const std::filesystem::path& path) {
  return file.parent_path() == path.parent_path() &&
         file.filename().string().starts_with(path.filename().string() + std::string(kTemporaryMark));
}

}  // namespace mirel::platform
