#include "lib/startup.hpp"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "backup/leftovers.hpp"
#include "backup/restore_swap.hpp"
#include "backup/snapshot.hpp"
#include "platform/credential_store.hpp"
#include "base/log_line.hpp"
#include "base/phase_clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/private_folder.hpp"
#include "store/schema_sync.hpp"
#include "store/kv.hpp"
#include "store/planner_stats.hpp"
#include "store/open.hpp"
#include "store/page_cipher.hpp"
#include "store/database_copy.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

std::expected<std::string, std::string> fetch_or_make_key(const fs::path& db_path, const fs::path& canonical) {
  std::string account = sha256_hex(canonical.string());
  std::string error;
  auto entry = platform::CredentialEntry::create(platform::kCredentialService, account, error);
  if (!entry) return std::unexpected(std::string("Không truy cập được kho khóa của hệ điều hành"));
  auto read = entry->read_secret();
  const std::string refused =
      "Kho khóa hệ điều hành đang bị khóa hoặc không cho phép truy cập. Hãy mở khóa rồi thử lại.";
  switch (read.kind) {
    case platform::SecretReadKind::Found: {
      if (!is_hex64(read.secret)) {
        OPENSSL_cleanse(read.secret.data(), read.secret.size());
        return std::unexpected(std::string("Khóa mã hóa trong kho khóa không hợp lệ. Không thay đổi dữ liệu hiện tại."));
      }
      return std::move(read.secret);
    }
    case platform::SecretReadKind::PlatformFailure:
    case platform::SecretReadKind::AccessRefused: {
      std::string line = "Không truy cập được kho khóa hệ điều hành: " + read.error + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      return std::unexpected(refused);
    }
    case platform::SecretReadKind::OtherFailure: return std::unexpected(refused);
    case platform::SecretReadKind::NoEntry: break;
  }
  // No key yet: only a missing, empty or plain database may get a new one.
  std::error_code ec;
  if (path_exists(db_path)) {
    auto size = fs::file_size(db_path, ec);
    if (ec) return std::unexpected(ec.message());
    if (size > 0) {
      auto plain = is_plain_sqlite_file(db_path);
      if (!plain) return std::unexpected(plain.error());
      if (!*plain) {
        write_log_line(stderr, "Thư mục dữ liệu " + canonical.parent_path().string() +
                                   " có dữ liệu mã hóa mà máy này không có khóa (thư mục chép từ nơi khác?): hãy dừng "
                                   "server, đổi tên thư mục đó để giữ lại, chạy lại, thiết lập cửa hàng rồi khôi phục "
                                   "bản sao lưu (README.md, \"Moving to a new computer\").");
        return std::unexpected(std::string(
            "Không tìm thấy khóa để mở dữ liệu trên máy này. Cần khôi phục từ bản sao lưu có mật khẩu; không xóa file "
            "dữ liệu hiện tại."));
      }
    }
  }
  std::string key = random_hex_key();
  if (entry->write_secret(key)) return std::unexpected(std::string("Không lưu được khóa mã hóa vào kho khóa hệ điều hành"));
  auto back = entry->read_secret();
  if (back.kind != platform::SecretReadKind::Found) return std::unexpected(std::string("Không kiểm tra được khóa vừa lưu"));
  bool same = back.secret == key;
  OPENSSL_cleanse(back.secret.data(), back.secret.size());
  if (!same) return std::unexpected(std::string("Không xác nhận được khóa mã hóa vừa lưu"));
  return key;
}

// Turns a plain database into an encrypted one without losing the plain copy
// before the encrypted one is proven.
std::expected<void, std::string> convert_plain_database(const fs::path& db_path, const fs::path& recovery,
                                                        const std::string& key) {
  if (path_exists(recovery))
    return std::unexpected(std::string("Còn file phục hồi mã hóa từ lần trước. Giữ nguyên các file và liên hệ hỗ trợ."));
  fs::path tmp;
  {
    auto plain = open_encrypted(db_path, std::nullopt);
    if (!plain) return std::unexpected(db_text(plain.error()));
    auto version = read_schema_version(*plain);
    if (!version) return std::unexpected(db_text(version.error()));
    if (*version && **version >= 2)
      return std::unexpected(std::string(
          "Dữ liệu này được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất để tiếp tục sử dụng."));
    if (auto r = plain->exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;"); !r)
      return std::unexpected(db_text(r.error()));
    tmp = path_with_suffix(db_path, ".encrypting-" + random_hex(8));
    if (auto r = plain->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;"); !r)
      return std::unexpected(db_text(r.error()));
    if (auto r = snapshot_export(*plain, tmp, key); !r) return std::unexpected(db_text(r.error()));
  }
  std::error_code ec;
  fs::rename(db_path, recovery, ec);
  if (ec) return std::unexpected(ec.message());
  fs::rename(tmp, db_path, ec);
  if (ec) {
    std::error_code undo;
    fs::rename(recovery, db_path, undo);
    return std::unexpected(ec.message());
  }
  return {};
}

// The recovery file of a conversion goes once the encrypted database passed
// its integrity check; until then it stays.
std::expected<void, std::string> drop_recovery_file(DbConn& conn, const fs::path& recovery) {
  {
    auto st = conn.prepare_uncached("PRAGMA quick_check");
    if (!st) return std::unexpected(db_text(st.error()));
    auto row = st->step();
    if (!row) return std::unexpected(db_text(row.error()));
    if (!*row) return std::unexpected(std::string("PRAGMA quick_check returned no row"));
    if (st->text(0) != "ok")
      return std::unexpected(std::string("Dữ liệu mã hóa chưa vượt qua kiểm tra toàn vẹn; bản phục hồi vẫn được giữ lại."));
  }
  std::error_code ec;
  fs::remove(recovery, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// The shop's files only the user may read or enter: a missing database is
// made empty with mode 0600 (SQLite gives its log files the database's
// mode), and the database, its log files and the shop's folders lose every
// bit for group and others. The error is the system's text.
std::expected<void, std::string> keep_shop_files_private(const fs::path& db_path, const DataFolders& folders) {
  if (const int fd = ::open(db_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
    ::close(fd);
  else if (errno != EEXIST)
    return std::unexpected(std::string(std::strerror(errno)));
  for (const char* suffix : {"", "-wal", "-shm"})
    if (auto tight = platform::tighten_file(path_with_suffix(db_path, suffix)); !tight) return tight;
  for (const fs::path& folder : {folders.images, folders.exports}) {
    if (auto made = platform::make_private_folder(folder); !made) return made;
    if (auto tight = platform::tighten_folder(folder); !tight) return tight;
  }
  return {};
}

}  // namespace

std::expected<platform::FileLock, DataLockRefusal> lock_data_folder(const fs::path& db_path) {
  platform::FileLock lock;
  std::string lock_error;
  switch (platform::FileLock::acquire(path_with_suffix(db_path, ".lock"), lock, lock_error)) {
    case platform::FileLock::Outcome::Locked: break;
    case platform::FileLock::Outcome::OpenFailed: return std::unexpected(DataLockRefusal{lock_error});
    case platform::FileLock::Outcome::Busy:
      return std::unexpected(DataLockRefusal{
          "Dữ liệu đang được một phiên Mirel khác sử dụng. Hãy đóng phiên đó rồi mở lại.", true});
  }
  return lock;
}

std::expected<AppStatePtr, std::string> store_open(const fs::path& db_path) {
  auto lock = lock_data_folder(db_path);
  if (!lock) return std::unexpected(lock.error().text);
  return store_open(db_path, std::move(*lock));
}

std::expected<AppStatePtr, std::string> store_open(const fs::path& db_path, platform::FileLock lock) {
  auto state = store_open_tables(db_path, std::move(lock));
  if (!state) return state;
  if (auto built = finish_store_open(**state); !built) return std::unexpected(built.error());
  return state;
}

namespace {

// The start-up line naming the cipher that serves the pages (once the
// store is open).
void say_page_cipher() {
  const PageCipherService service = page_cipher_service();
  const std::string why = service.ours ? std::string() : " (" + std::string(service.why) + ")";
  write_log_line(stdout, "Mã hóa dữ liệu: SQLCipher " + service.version + ", bộ mã trang của " +
                             (service.ours ? "máy chủ" : "thư viện") + why);
}

// The same as the phase log's first line, when that log is on.
void log_page_cipher_phase() {
  const PageCipherService service = page_cipher_service();
  write_phase_line(std::string("cipher serves=") + (service.ours ? "ours" : "library") +
                   (service.ours ? "" : " why=" + std::string(service.why)) + "\n");
}

}  // namespace

std::expected<void, std::string> finish_store_open(const AppState& state) {
  // A connection of its own: the live one stays free for the unlock's read
  // meanwhile (the log lets it read while this one writes).
  if (!state.db_path) return std::unexpected(std::string("Đường dẫn dữ liệu không hợp lệ"));
  std::optional<std::string> key;
  if (!state.db_key.empty()) key = state.db_key.value();
  auto conn = open_encrypted(*state.db_path, key);
  if (key) OPENSSL_cleanse(key->data(), key->size());
  if (!conn) return std::unexpected(db_text(conn.error()));
  if (auto r = build_after_tables(*conn); !r) return std::unexpected(db_text(r.error()));
  // The first requests plan as after the refresh of planner_stats_loop. A
  // failure leaves that refresh to do it (logged).
  if (auto r = measure_unmeasured_indexes(*conn); !r)
    write_log_line(stderr, "Cập nhật thống kê truy vấn lỗi: " + r.error().text());
  say_page_cipher();
  return {};
}

std::expected<AppStatePtr, std::string> store_open_tables(const fs::path& db_path, platform::FileLock lock) {
  // 1. The single-instance lock is held (lock_data_folder).
  // 2. A restore staged by the previous run, then what jobs the previous run
  // did not finish left behind.
  if (auto r = finish_pending_restore(db_path); !r) return std::unexpected(r.error());
  remove_interrupted_job_files(db_path);
  // 3. A conversion that stopped after moving the plain file away.
  const fs::path recovery = path_with_suffix(db_path, ".encryption-recovery");
  std::error_code ec;
  if (!path_exists(db_path) && path_exists(recovery)) {
    fs::rename(recovery, db_path, ec);
    if (ec) return std::unexpected(ec.message());
  }
  // 4. Canonical path of the database.
  if (db_path.filename().empty()) return std::unexpected(std::string("Đường dẫn dữ liệu không hợp lệ"));
  fs::path parent = db_path.parent_path();
  if (parent.empty()) parent = ".";
  fs::path canonical_parent = fs::canonical(parent, ec);
  if (ec) return std::unexpected(ec.message());
  const fs::path canonical = canonical_parent / db_path.filename();
  // 5. The key, in folders only the user may enter.
  if (std::string failures = platform::tighten_config_folders(); !failures.empty())
    write_log_line(stderr, "Không đặt được quyền truy cập riêng cho thư mục cấu hình: " + failures);
  auto key_result = fetch_or_make_key(db_path, canonical);
  if (!key_result) return std::unexpected(key_result.error());
  SecretText key(std::move(*key_result));
  // 6. Folder names, and the shop's files private.
  DataFolders folders = get_data_folders(db_path);
  if (auto kept = keep_shop_files_private(db_path, folders); !kept) return std::unexpected(kept.error());
  // 7. Conversion of a plain database.
  if (path_exists(db_path)) {
    auto plain = is_plain_sqlite_file(db_path);
    if (!plain) return std::unexpected(plain.error());
    if (*plain) {
      if (auto r = convert_plain_database(db_path, recovery, key.value()); !r) return std::unexpected(r.error());
    }
  }
  // 8. Open with the key (which puts the pages' cipher in place or leaves
  // the library's: finish_store_open says which serves).
  auto conn = open_encrypted(db_path, key.value());
  if (!conn) return std::unexpected(db_text(conn.error()));
  log_page_cipher_phase();
  // 9. Finish a conversion: the recovery file goes once the encrypted file passed its check.
  if (path_exists(recovery))
    if (auto r = drop_recovery_file(*conn, recovery); !r) return std::unexpected(r.error());
  // 10. Schema sync, its tables (the structures after them: finish_store_open).
  if (auto r = sync_schema_tables(*conn, key.value()); !r) return std::unexpected(db_text(r.error()));
  // 11. The state.
  auto state = std::make_shared<AppState>();
  state->lock_file = std::move(lock);
  state->images_dir = std::move(folders.images);
  state->exports_dir = std::move(folders.exports);
  state->db_key = std::move(key);
  state->db_path = db_path;
  state->db = std::move(*conn);
  return state;
}

}  // namespace mirel
