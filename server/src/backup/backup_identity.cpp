#include "backup/backup_identity.hpp"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/log_line.hpp"
#include "platform/credential_store.hpp"
#include "platform/file_io.hpp"
#include "platform/private_folder.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
// Guards chosen_identity_file and remembered_recipient, and serialises the
// default file's creation.
std::mutex identity_file_mutex;
std::optional<fs::path> chosen_identity_file;
// The public half of the key last read from the chosen file in this run.
std::optional<std::array<std::uint8_t, 32>> remembered_recipient;

// The file a use reads, and whether the user chose it.
struct KeyFile {
  fs::path path;
  bool chosen = false;
};

// Empty when no configuration folder is known.
fs::path default_key_file() {
  auto folder = platform::user_config_dir();
  return folder ? *folder / "backup-identity.txt" : fs::path();
}

KeyFile key_file() {
  {
    std::lock_guard lock(identity_file_mutex);
    if (chosen_identity_file) return {*chosen_identity_file, true};
  }
  return {default_key_file(), false};
}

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

// Creates the default file with a new identity unless it exists, whole or
// not at all under its name (create_file_once); a file there is never
// replaced. Its folder is ours, kept private even when it existed before.
std::expected<void, std::string> make_identity_file(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (auto made = platform::make_private_folder(folder); !made) return std::unexpected(made.error());
  if (auto tight = platform::tighten_folder(folder); !tight) return std::unexpected(tight.error());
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
// Without a copy, the default file renamed gives a new key at the next use;
// a chosen one is never made anew, so the way out is the default key.
std::string unreadable_key_text(const KeyFile& file) {
  const std::string fresh = file.chosen ? "chạy server không có --backup-identity-file"
                                        : "đổi tên file đó thì lần sao lưu sau tạo khóa mới";
  return std::string(kInvalidBackupIdentity) + ". Khóa sao lưu " + file.path.string() +
         " bị hỏng hoặc trống và được giữ nguyên: hãy chép bản khóa đã cất riêng đè lên file đó rồi sao lưu lại; "
         "nếu không còn bản nào, " + fresh + " (các bản sao lưu cũ sẽ không khôi phục được trên máy này)";
}

// A chosen file that is not there: the server makes no key in its place (a
// key nothing keeps would be the only one to the backups made with it).
std::string missing_chosen_key_text(const fs::path& path) {
  return std::string(kInvalidBackupIdentity) + ". Không tìm thấy khóa sao lưu " + path.string() +
         " (chọn bằng --backup-identity-file), và server không tạo khóa mới ở đó: hãy chép khóa sao lưu đã cất riêng "
         "vào đúng chỗ đó, hoặc chạy server không có --backup-identity-file";
}

// A read of `file`; `missing` when it is a chosen file that is not there.
struct LoadedKey {
  std::expected<AgeIdentity, std::string> identity;
  bool missing = false;
};

// The key in the file at `path` as it stands (never made here): the
// system's text when it cannot be read, an empty text when it does not
// parse.
std::expected<AgeIdentity, std::string> read_identity(const fs::path& path) {
  std::string text;
  text.reserve(64 * 1024 + 4096);  // no reallocation leaves a copy behind
  auto read = read_whole(path, text);
  auto identity = read ? parse_age_identity(text)
                       : std::expected<AgeIdentity, std::string>(std::unexpect, read.error());
  OPENSSL_cleanse(text.data(), text.capacity());
  if (!identity) return std::unexpected(read ? std::string() : std::move(identity.error()));
  return identity;
}

LoadedKey load_key(const KeyFile& file) {
  if (file.path.empty()) return {std::unexpected(std::string(kInvalidBackupIdentity))};
  if (file.chosen) {
    std::error_code ec;
    if (!fs::exists(file.path, ec) && !ec) return {std::unexpected(missing_chosen_key_text(file.path)), true};
  } else if (auto made = make_identity_file(file.path); !made) {
    return {std::unexpected(made.error())};
  }
  auto identity = read_identity(file.path);
  if (!identity) return {std::unexpected(identity.error().empty() ? unreadable_key_text(file) : identity.error())};
  if (file.chosen) {
    std::lock_guard lock(identity_file_mutex);
    if (chosen_identity_file == file.path) remembered_recipient = identity->public_key();
  }
  return {std::move(identity)};
}
// What the line of a backup made to the key a chosen file held, now gone,
// adds: a default file that holds that key (the user copied it there, as
// the option's road ends) opens the backups at a plain start; else where
// the key must be put back before the server stops.
std::string kept_key_way(const fs::path& chosen, const std::array<std::uint8_t, 32>& kept) {
  const fs::path plain = default_key_file();
  std::error_code ec;
  if (!plain.empty() && fs::exists(plain, ec)) {
    auto in_plain = read_identity(plain);
    if (in_plain && in_plain->public_key() == kept)
      return ", cũng là khóa trong " + plain.string() +
             ": chạy server không có --backup-identity-file là khôi phục được các bản sao lưu này";
  }
  const std::string or_plain =
      plain.empty() ? std::string() : ", hoặc vào " + plain.string() + " để chạy không có --backup-identity-file";
  return ": hãy đặt lại khóa đó vào " + chosen.string() + or_plain +
         ", trước khi dừng server, nếu không các bản sao lưu này không khôi phục được";
}
}  // namespace

std::optional<std::string> set_backup_identity_file(fs::path path) {
  {
    std::lock_guard lock(identity_file_mutex);
    chosen_identity_file = path;
    remembered_recipient.reset();
  }
  LoadedKey loaded = load_key({std::move(path), true});
  if (loaded.identity) return std::nullopt;
  return std::move(loaded.identity.error());
}

fs::path backup_identity_file() { return key_file().path; }

bool is_invalid_identity_text(const std::string& text) { return text.starts_with(kInvalidBackupIdentity); }

std::expected<AgeIdentity, std::string> load_backup_identity() { return std::move(load_key(key_file()).identity); }

std::expected<std::array<std::uint8_t, 32>, std::string> backup_recipient() {
  const KeyFile file = key_file();
  LoadedKey loaded = load_key(file);
  if (loaded.identity) return loaded.identity->public_key();
  if (!loaded.missing) return std::unexpected(std::move(loaded.identity.error()));
  std::optional<std::array<std::uint8_t, 32>> kept;
  {
    std::lock_guard lock(identity_file_mutex);
    if (chosen_identity_file == file.path) kept = remembered_recipient;
  }
  if (!kept) {
    write_log_line(stderr, "Sao lưu bị từ chối: " + loaded.identity.error());
    return std::unexpected(std::move(loaded.identity.error()));
  }
  write_log_line(stderr, "Sao lưu: không còn khóa sao lưu " + file.path.string() +
                             " (chọn bằng --backup-identity-file); bản sao lưu vẫn được mã hóa cho khóa đã đọc từ file "
                             "đó trong lần chạy này" + kept_key_way(file.path, *kept));
  return *kept;
}

}  // namespace mirel
