#include "platform/private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace mirel::platform {
namespace fs = std::filesystem;

std::expected<void, std::string> make_private_folder(const fs::path& dir) {
  fs::path at;
  for (const auto& part : dir) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return std::unexpected(std::string(std::strerror(errno)));
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return std::unexpected(ec ? ec.message() : std::string(std::strerror(ENOTDIR)));
  return {};
}

std::expected<void, std::string> tighten_folder(const fs::path& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) return {};
  if (::chmod(dir.c_str(), st.st_mode & 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace mirel::platform
