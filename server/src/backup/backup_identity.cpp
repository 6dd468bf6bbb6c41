#include "backup/backup_identity.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/credential_store.hpp"
#include "platform/file_io.hpp"
#include "platform/private_folder.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
std::mutex identity_file_mutex;
std::optional<fs::path> chosen_identity_file;

std::string system_text() { return std::strerror(errno); }

// Creates the file with a new identity unless it exists (O_EXCL: two
// first uses at once keep the first one's key).
std::expected<void, std::string> make_identity_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
    // The default folder is ours and is kept private even when it existed
    // before; a folder the user chose keeps the mode the user gave it.
    if (folder == platform::user_config_dir())
      if (auto tight = platform::tighten_folder(folder); !tight) return std::unexpected(tight.error());
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return {};
    return std::unexpected(system_text());
  }
  std::string text = make_age_identity_file();
  std::string error;
  if (auto written = platform::write_all(fd, text); !written)
    error = written.error().message();
  else if (::fsync(fd) != 0)
    error = system_text();
  const bool ok = error.empty();
  OPENSSL_cleanse(text.data(), text.size());
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    return std::unexpected(error);
  }
  return {};
}

// At most the first 64 KiB: no identity file is this long.
std::expected<void, std::string> read_whole(const fs::path& path, std::string& out) {
  auto read = platform::read_file(path, [&](const char* data, std::size_t n) {
    if (out.size() + n > 64 * 1024) return false;
    out.append(data, n);
    return true;
  });
  if (!read) return std::unexpected(read.error().message());
  return {};
}
}  // namespace

void set_backup_identity_file(fs::path path) {
  std::lock_guard lock(identity_file_mutex);
  chosen_identity_file = std::move(path);
}

fs::path backup_identity_file() {
  {
    std::lock_guard lock(identity_file_mutex);
    if (chosen_identity_file) return *chosen_identity_file;
  }
  auto folder = platform::user_config_dir();
  return folder ? *folder / "backup-identity.txt" : fs::path();
}

std::expected<AgeIdentity, std::string> load_backup_identity() {
  const fs::path path = backup_identity_file();
  if (path.empty()) return std::unexpected(std::string("invalid backup v1 identity"));
  if (auto made = make_identity_file(path); !made) return std::unexpected(made.error());
  std::string text;
  text.reserve(64 * 1024 + 4096);  // no reallocation leaves a copy behind
  auto read = read_whole(path, text);
  if (!read) return std::unexpected(read.error());
  auto identity = parse_age_identity(text);
  OPENSSL_cleanse(text.data(), text.capacity());
  return identity;
}

}  // namespace mirel
