#include "store/read_snapshot.hpp"

#include <sqlite3.h>

#include <openssl/crypto.h>

#include "base/test_hook.hpp"
#include "store/frozen_view.hpp"

namespace mirel {

namespace {
int cache_count(DbConn& conn, int what, bool reset) {
  int now = 0, most = 0;
  sqlite3_db_status(conn.raw(), what, &now, &most, reset ? 1 : 0);
  return now;
}
}  // namespace

PagesReadCount::PagesReadCount(DbConn& conn, ReadHabit* habit)
    : conn_(phase_clock_on() || habit ? &conn : nullptr), clock_(phase_clock_on()), habit_(habit) {
  if (!conn_) return;
  cache_count(*conn_, SQLITE_DBSTATUS_CACHE_MISS, true);
  if (habit_) cache_count(*conn_, SQLITE_DBSTATUS_CACHE_HIT, true);
}

PagesReadCount::~PagesReadCount() {
  if (!conn_) return;
  const int misses = cache_count(*conn_, SQLITE_DBSTATUS_CACHE_MISS, false);
  if (clock_) add_phase_pages(misses);
  if (habit_) habit_->visited(std::int64_t{misses} + cache_count(*conn_, SQLITE_DBSTATUS_CACHE_HIT, false));
}

Result<bool> SnapshotSource::take_frozen(AppState& state) {
  if (!state.db_path) return false;
  // Not through the readers' gate: the read holds no snapshot of the log.
  PhaseSpan span(RequestPhase::Gate);
  auto files = share_data_files_for_request(state);
  if (!files) return fail(files.error());
  FrozenViewPtr view = wait_for_frozen_view(*state.db_path, kFrozenViewWait);
  if (!view) return false;
  std::optional<std::string> key = copy_db_key(state);
  auto conn = open_frozen_reader(view, key);
  if (key) OPENSSL_cleanse(key->data(), key->size());
  if (!conn) return false;  // read as any read
  frozen_files_.emplace(std::move(*files));
  frozen_.emplace(std::move(*conn));
  run_test_hook(TestHook::SnapshotRead);
  return true;
}

Status SnapshotSource::take(AppState& state, ReadHold hold, ReaderWant want, ReadPlace place) {
  if (place == ReadPlace::FrozenView) {
    auto frozen = take_frozen(state);
    if (!frozen) return fail(std::move(frozen.error()));
    if (*frozen) return {};
  }
  auto leased = lease_side_reader(state, hold, want);
  if (!leased) return fail(std::move(leased.error()));
  lease_.emplace(std::move(*leased));
  if (!lease_->conn()) {
    auto db = lock_database_for_request(state);
    if (!db) return fail(std::move(db.error()));
    live_.emplace(std::move(*db));
    return {};
  }
  PhaseSpan span(RequestPhase::Begin);
  DbConn& conn = *lease_->conn();
  auto snapshot = Transaction::begin(conn);
  if (!snapshot) return fail(std::move(snapshot.error()));
  snapshot_.emplace(std::move(*snapshot));
  if (Status fixed = fix_snapshot_moment(conn); !fixed) return fixed;
  run_test_hook(TestHook::SnapshotRead);
  return {};
}

Status fix_snapshot_moment(DbConn& conn) {
  // Any read of the file takes the snapshot; this one reads no page beyond
  // the header page (a count over sqlite_master read the whole schema's
  // pages, a cold reader's first cost on every read).
  if (auto read = conn.query_int("PRAGMA schema_version"); !read) return fail(read.error());
  return {};
}

}  // namespace mirel
