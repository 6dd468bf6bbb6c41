#include "store/database_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "store/checkpointer.hpp"
#include "store/decrypted_pages.hpp"
#include "store/frozen_view.hpp"
#include "store/open.hpp"
#include "store/read_snapshot.hpp"
#include "store/request_waits.hpp"
#include "store/side_reader.hpp"
#include "store/snapshot_writeback.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
ApiError file_error(std::string message) { return ApiError::db(DbError{SQLITE_IOERR, std::move(message)}); }

// Pages kept by a connection that only copies or checks a database (KiB, as
// a negative cache_size): it reads each page once, so a bigger cache only
// grows the process by up to the connection's whole cache_size.
constexpr int kCopyCacheKib = 2048;

Status small_cache(DbConn& conn, std::string_view schema) {
  return conn.exec("PRAGMA " + std::string(schema) + ".cache_size=-" + std::to_string(kCopyCacheKib));
}
}  // namespace

Status use_copy_page_cache(DbConn& conn) { return small_cache(conn, "main"); }

namespace {

Status flush_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(file_error(std::strerror(errno)));
  int rc = ::fsync(fd);
  ::close(fd);
  if (rc != 0) return fail(file_error(std::strerror(errno)));
  return {};
}

// The hold of the copy that runs on this thread, if any: write_copy ends it
// once the copy's read transaction has ended.
thread_local CopyRestartHold* running_copy_hold = nullptr;
}  // namespace

CopyRestartHold::CopyRestartHold(AppState& state) : outer_(running_copy_hold) {
  hold_.emplace(state);
  running_copy_hold = this;
}
CopyRestartHold::~CopyRestartHold() { running_copy_hold = outer_; }
void CopyRestartHold::end() { hold_.reset(); }

BackupJobShare::BackupJobShare(AppState& state) : state_(state) { state_.backup_job_shares.fetch_add(1); }
BackupJobShare::~BackupJobShare() { state_.backup_job_shares.fetch_sub(1); }
bool backup_job_shares_live(const AppState& state) { return state.backup_job_shares.load() > 0; }

namespace {
// The longest a copy waits for a frozen view. A copy that reads on the log
// instead holds every restart of it back for as long as it reads (a minute
// or more on a large shop, the log growing with every sale meanwhile, and
// a copy beside it then finding no view either), so it waits longer than a
// read of rows: half of what is left of its request's deadline (a duty's:
// one bound from now), within [kFrozenViewWait, kCopyViewWait].
constexpr std::chrono::milliseconds kCopyViewWait{20000};

std::chrono::milliseconds copy_view_wait() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(RequestDeadline::current().at() - WaitClock::now());
  return std::clamp(left / 2, kFrozenViewWait, kCopyViewWait);
}

// A connection on a frozen view of the database for a copy, when one comes
// within copy_view_wait(): read-only on the view, writable for the copy's
// attached target alone.
std::optional<DbConn> open_copy_view(AppState& state, const std::optional<std::string>& key) {
  if (!state.db_path) return std::nullopt;
  FrozenViewPtr view = wait_for_frozen_view(*state.db_path, copy_view_wait());
  if (!view) return std::nullopt;
  auto conn = open_frozen_reader(view, key);
  if (!conn || !conn->exec("PRAGMA query_only=0")) return std::nullopt;
  return std::move(*conn);
}
}  // namespace

Status with_copy_connection(AppState& state,
                            const std::function<Status(DbConn&, const std::optional<std::string>& key)>& work,
                            CopyWaits waits) {
  std::optional<std::string> key = copy_db_key(state);
  const auto copy = [&]() -> Status {
    if (auto view = open_copy_view(state, key)) return work(*view, key);
    auto reader = open_side_reader(state);
    if (reader && *reader) {
      CopyRestartHold held(state);
      Status outcome = work(**reader, key);
      held.end();
      // The log written meanwhile goes back to the file here, while requests go on.
      (void)(*reader)->exec("PRAGMA wal_checkpoint(PASSIVE)");
      return outcome;
    }
    auto db = waits == CopyWaits::Request ? lock_database_for_request(state) : Result<DbLock>(lock_database(state));
    if (!db) return fail(db.error());
    return work(db->conn(), key);
  };
  Status outcome = copy();
  if (key) OPENSSL_cleanse(key->data(), key->size());
  return outcome;
}

namespace {

// The copy itself (sqlcipher_export with a key, VACUUM INTO without), its
// pages handed to the disk as they are written, at the disk's pace.
Status write_copy(DbConn& conn, const fs::path& target, const std::optional<std::string>& key,
                  const std::function<void()>& at_moment) {
  PacedWrites paced(conn, target);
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
    // index of the export would be synced to disk on its own. Its first read
    // fixes the moment the copy shows.
    auto exported = small_cache(conn, "mirel_snapshot");
    if (exported) exported = conn.exec("BEGIN");
    if (exported) exported = fix_snapshot_moment(conn);
    if (exported && at_moment) at_moment();
    if (exported) exported = conn.exec("SELECT sqlcipher_export('mirel_snapshot'); COMMIT;");
    if (!exported && conn.in_transaction()) (void)conn.exec("ROLLBACK");
    auto detached = conn.exec("DETACH DATABASE mirel_snapshot");
    if (!exported) return exported;
    if (!detached) return detached;
  } else {
    auto vacuum = conn.prepare_uncached("VACUUM INTO ?1");
    if (!vacuum) return fail(vacuum.error());
    vacuum->bind(1, target.string());
    if (auto r = vacuum->run(); !r) return r;
  }
  // The copy's snapshot is let go: the log may start over from here.
  if (running_copy_hold && !conn.in_transaction()) running_copy_hold->end();
  return {};
}
}  // namespace

Status snapshot_export(DbConn& conn, const fs::path& target, const std::optional<std::string>& key) {
  return snapshot_export_at(conn, target, key, {});
}

Status snapshot_export_at(DbConn& conn, const fs::path& target, const std::optional<std::string>& key,
                          const std::function<void()>& at_moment) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) return fail(file_error("File sao lưu đích đã tồn tại"));
  // Neither a detach nor VACUUM INTO can run inside a transaction: refused
  // before the target exists.
  if (conn.in_transaction()) return fail(file_error("Không sao lưu được khi đang có giao dịch mở"));
  const OnePassReads once;
  if (auto r = write_copy(conn, target, key, at_moment); !r) return r;
  {
    auto copy = open_encrypted(target, key);
    if (!copy) return fail(copy.error());
    if (auto r = small_cache(*copy, "main"); !r) return fail(r.error());
    auto check = copy->query_text("PRAGMA quick_check");
    if (!check || !*check || **check != "ok") return fail(file_error("Bản sao lưu không vượt qua kiểm tra toàn vẹn"));
  }
  return flush_file(target);
}

}  // namespace mirel
