#include "backup/backup_identity.hpp"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/credential_store.hpp"
#include "platform/file_io.hpp"
#include "platform/private_folder.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
std::mutex identity_file_mutex;  // guards chosen_identity_file, and serialises the file's creation
std::optional<fs::path> chosen_identity_file;

// Temporary files of a creation that was stopped (a kill, a power cut)
// never held a key in use: they go.
void remove_stopped_creations(const fs::path& path) {
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec), end; !ec && it != end;
       it.increment(ec))
    if (platform::is_temporary_file_of(it->path(), path)) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
}

// Creates the file with a new identity unless it exists, whole or not at
// all under its name (create_file_once); a file there is never replaced.
std::expected<void, std::string> make_identity_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
    // The default folder is ours and is kept private even when it existed
    // before; a folder the user chose keeps the mode the user gave it.
    if (folder == platform::user_config_dir())
      if (auto tight = platform::tighten_folder(folder); !tight) return std::unexpected(tight.error());
  }
  std::lock_guard lock(identity_file_mutex);
  // A file there (whatever it holds) is the key: no new one is written and
  // synced beside it only to be thrown away, at every backup and restore.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    std::string text = make_age_identity_file();
    auto made = platform::create_file_once(path, text);
    OPENSSL_cleanse(text.data(), text.size());
    if (!made) return std::unexpected(made.error().message());
  }
  remove_stopped_creations(path);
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

// A key file that is there but does not parse: the backups made with it
// open only with a good copy of it, so it is named and left for the user.
std::string unreadable_key_text(const fs::path& path) {
  return std::string(kInvalidBackupIdentity) + ". Khóa sao lưu " + path.string() +
         " bị hỏng hoặc trống và được giữ nguyên: hãy chép bản khóa đã cất riêng đè lên file đó rồi sao lưu lại; "
         "nếu không còn bản nào, đổi tên file đó thì lần sao lưu sau tạo khóa mới (các bản sao lưu cũ sẽ không "
         "khôi phục được trên máy này)";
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

bool is_invalid_identity_text(const std::string& text) { return text.starts_with(kInvalidBackupIdentity); }

std::expected<AgeIdentity, std::string> load_backup_identity() {
  const fs::path path = backup_identity_file();
  if (path.empty()) return std::unexpected(std::string(kInvalidBackupIdentity));
  if (auto made = make_identity_file(path); !made) return std::unexpected(made.error());
  std::string text;
  text.reserve(64 * 1024 + 4096);  // no reallocation leaves a copy behind
  auto read = read_whole(path, text);
  if (!read) return std::unexpected(read.error());
  auto identity = parse_age_identity(text);
  OPENSSL_cleanse(text.data(), text.capacity());
  if (!identity) return std::unexpected(unreadable_key_text(path));
  return identity;
}

}  // namespace mirel
