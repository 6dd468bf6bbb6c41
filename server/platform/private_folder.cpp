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

namespace {
// Takes the bits for group and others from `path` when lstat says it is of
// `kind`; nothing for a missing path or another kind.
std::expected<void, std::string> tighten(const fs::path& path, mode_t kind) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(std::string(std::strerror(errno)));
  }
  if ((st.st_mode & S_IFMT) != kind || (st.st_mode & 077) == 0) return {};
  if (::chmod(path.c_str(), st.st_mode & 0700) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}
}  // namespace

std::expected<void, std::string> tighten_folder(const fs::path& dir) { return tighten(dir, S_IFDIR); }

std::expected<void, std::string> tighten_file(const fs::path& file) { return tighten(file, S_IFREG); }

}  // namespace mirel::platform
