#include "backup/snapshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <system_error>

#include "store/open.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
ApiError file_error(std::string message) { return ApiError::db(DbError{SQLITE_IOERR, std::move(message)}); }

Status flush_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(file_error(std::strerror(errno)));
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return fail(file_error(std::strerror(errno)));
  return {};
}
}  // namespace

Status snapshot_export(DbConn& conn, const fs::path& target, const std::optional<std::string>& key) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return fail(file_error("File sao lưu đích đã tồn tại"));
  if (key) {
    auto literal = format_raw_key_literal(*key);
    if (!literal) return fail(file_error(literal.error()));
    auto attach = conn.prepare_uncached("ATTACH DATABASE ?1 AS mirel_snapshot KEY ?2");
    if (!attach) return fail(attach.error());
    attach->bind(1, target.string()).bind(2, *literal);
    auto attached = attach->run();
    OPENSSL_cleanse(literal->data(), literal->size());
    attach = Stmt();
    if (!attached) return attached;
    // One transaction for the whole copy: in autocommit mode every table and
    // index of the export would be synced to disk on its own.
    const bool own_transaction = !conn.in_transaction();
    auto exported = own_transaction ? conn.exec("BEGIN; SELECT sqlcipher_export('mirel_snapshot'); COMMIT;")
                                    : conn.exec("SELECT sqlcipher_export('mirel_snapshot')");
    if (!exported && own_transaction && conn.in_transaction()) (void)conn.exec("ROLLBACK");
    auto detached = conn.exec("DETACH DATABASE mirel_snapshot");
    if (!exported) return exported;
    if (!detached) return detached;
  } else {
    auto vacuum = conn.prepare_uncached("VACUUM INTO ?1");
    if (!vacuum) return fail(vacuum.error());
    vacuum->bind(1, target.string());
    if (auto r = vacuum->run(); !r) return r;
  }
  {
    auto copy = open_encrypted(target, key);
    if (!copy) return fail(copy.error());
    auto check = copy->query_text("PRAGMA quick_check");
    if (!check || !*check || **check != "ok") return fail(file_error("Bản sao lưu không vượt qua kiểm tra toàn vẹn"));
  }
  return flush_file(target);
}

fs::path get_backup_folder(const fs::path& db_path) {
  std::string stem = db_path.filename().empty() ? std::string() : db_path.stem().string();
  if (stem.empty()) stem = "mirel";
  return db_path.parent_path() / (stem + "-backups");
}

std::optional<fs::path> next_auto_backup_entry(fs::directory_iterator& it) {
  const fs::directory_iterator end;
  while (it != end) {
    fs::path path = it->path();
    std::error_code ec;
    it.increment(ec);
    if (ec) it = end;  // the listing cannot go on
    if (path.filename().string().starts_with("auto-")) return path;
  }
  return std::nullopt;
}

std::expected<void, std::string> finish_pending_restore(const fs::path& db_path) {
  fs::path marker = db_path;
  marker += ".restore-pending";
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(marker, ec))) return {};
  // Staged restores are written by the backup module's restore handler; until
  // it exists no marker can be valid, and the files are left as they are.
  return std::unexpected(std::string("Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ liệu và liên hệ hỗ trợ."));
}

}  // namespace mirel
