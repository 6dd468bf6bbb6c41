#include "store/snapshot.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <system_error>

#include "base/phase_clock.hpp"
#include "store/open.hpp"
#include "store/read_snapshot.hpp"
#include "store/snapshot_checkpoint.hpp"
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
}  // namespace

std::shared_lock<SwapFirstMutex> share_data_files(AppState& state) {
  return std::shared_lock<SwapFirstMutex>(state.data_files_mutex);
}

Result<std::optional<DbConn>> open_side_reader(AppState& state) {
  if (!state.db_path) return std::optional<DbConn>();
  std::optional<std::string> key;
  {
    auto db = lock_database(state);
    if (!state.db_key.empty()) key = state.db_key.value();
  }
  auto reader = open_side_reader_with_key(state, key);
  if (key) OPENSSL_cleanse(key->data(), key->size());
  return reader;
}

namespace {
std::atomic<const std::function<void()>*> snapshot_read_hook{nullptr};
}  // namespace

void set_snapshot_read_hook(std::function<void()> hook) {
  // Set once at start-up and kept for the process's life.
  snapshot_read_hook.store(hook ? new std::function<void()>(std::move(hook)) : nullptr);
}

Status fix_snapshot_moment(DbConn& conn) {
  if (auto read = conn.query_int("SELECT count(*) FROM sqlite_master"); !read) return fail(read.error());
  if (const auto* hook = snapshot_read_hook.load()) (*hook)();
  return {};
}

SideReaderLease::~SideReaderLease() {
  // The slot goes back before the gate's pass: the reader's transaction is
  // rolled back by then (read_on_snapshot's), so the read no longer holds
  // the log when the checkpointer sees it gone.
  if (pool_) pool_->give_back(std::move(reader_));
}

namespace {
// A new reader for a slot of the pool: none when there is none to have (as
// open_side_reader), or when it fails to open or to take the pool's settings.
// Marked with the statistics of before its open, so that a refresh during
// the open closes it when it comes back.
std::optional<SideReaderPool::Reader> open_pooled_reader(AppState& state) {
  const std::uint64_t statistics = state.side_readers.statistics();
  auto reader = open_side_reader(state);
  if (!reader || !*reader) return std::nullopt;
  DbConn& conn = **reader;
  if (!conn.exec("PRAGMA cache_size=-" + std::to_string(kSideReaderCacheKib)) || !conn.exec("PRAGMA query_only=1"))
    return std::nullopt;
  return SideReaderPool::Reader{std::move(**reader), statistics};
}
}  // namespace

SideReaderLease lease_side_reader(AppState& state) {
  std::optional<PhaseSpan> waiting(std::in_place, RequestPhase::Gate);
  SideReaderLease lease(share_data_files(state));
  waiting.reset();
  auto reader = state.side_readers.take();
  if (!reader) reader = open_pooled_reader(state);
  if (!reader) {
    state.side_readers.give_back(std::nullopt);
    return lease;
  }
  lease.pool_ = &state.side_readers;
  lease.reader_ = std::move(reader);
  PhaseSpan at_gate(RequestPhase::Gate);
  lease.pass_.emplace(state.reader_gate);
  return lease;
}

std::unique_lock<SwapFirstMutex> own_data_files(AppState& state) {
  std::unique_lock files(state.data_files_mutex);
  state.side_readers.close_idle();
  return files;
}

Result<std::optional<DbConn>> open_side_reader_with_key(AppState& state, const std::optional<std::string>& key) {
  if (!state.db_path) return std::optional<DbConn>();
  auto conn = open_encrypted(*state.db_path, key);
  if (!conn) return fail(conn.error());
  auto mode = conn->query_text("PRAGMA journal_mode");
  if (!mode) return fail(mode.error());
  if (!*mode || **mode != "wal") return std::optional<DbConn>();
  if (auto r = small_cache(*conn, "main"); !r) return fail(r.error());
  return std::optional<DbConn>(std::move(*conn));
}

namespace {

// While a side copy reads, the log cannot be checkpointed past its moment;
// the live connection's first automatic checkpoint after it would write
// back all that was committed meanwhile (hundreds of MB on a long copy),
// inside a request, under the lock. This keeps it off for the copy's life
// (also when the copy throws) and gives the setting back after.
class LiveCheckpointPause {
 public:
  explicit LiveCheckpointPause(AppState& state) : state_(state) {
    auto db = lock_database(state_);
    pages_ = db->query_int("PRAGMA wal_autocheckpoint").value_or(std::nullopt).value_or(0);
    if (pages_ > 0) (void)db->exec("PRAGMA wal_autocheckpoint=0");
  }
  ~LiveCheckpointPause() {
    if (pages_ <= 0) return;
    auto db = lock_database(state_);
    (void)db->exec("PRAGMA wal_autocheckpoint=" + std::to_string(pages_));
  }
  LiveCheckpointPause(const LiveCheckpointPause&) = delete;
  LiveCheckpointPause& operator=(const LiveCheckpointPause&) = delete;

 private:
  AppState& state_;
  std::int64_t pages_ = 0;
};

}  // namespace

Status with_copy_connection(AppState& state,
                            const std::function<Status(DbConn&, const std::optional<std::string>& key)>& work) {
  auto reader = open_side_reader(state);
  std::optional<std::string> key;
  Status outcome;
  if (reader && *reader) {
    {
      auto db = lock_database(state);
      if (!state.db_key.empty()) key = state.db_key.value();
    }
    LiveCheckpointPause paused(state);
    LogRestartHold held;
    outcome = work(**reader, key);
    // The log written meanwhile goes back to the file here, while requests go on.
    (void)(*reader)->exec("PRAGMA wal_checkpoint(PASSIVE)");
  } else {
    auto db = lock_database(state);
    if (!state.db_key.empty()) key = state.db_key.value();
    outcome = work(db.conn(), key);
  }
  if (key) OPENSSL_cleanse(key->data(), key->size());
  return outcome;
}

namespace {

// The copy itself (sqlcipher_export with a key, VACUUM INTO without), its
// pages handed to the disk as they are written.
Status write_copy(DbConn& conn, const fs::path& target, const std::optional<std::string>& key,
                  const std::function<void()>& at_moment) {
  FileFlusher flusher(target);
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
    if (exported) exported = conn.exec("BEGIN; SELECT count(*) FROM main.sqlite_master;");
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
