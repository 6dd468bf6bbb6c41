#include "store/side_reader.hpp"

#include <openssl/crypto.h>

#include "base/phase_clock.hpp"
#include "store/database_copy.hpp"
#include "store/open.hpp"
#include "store/request_waits.hpp"

namespace mirel {

std::optional<std::string> copy_db_key(AppState& state) {
  if (state.db_key.empty()) return std::nullopt;
  return state.db_key.value();
}

std::shared_lock<SwapFirstMutex> share_data_files(AppState& state) {
  return std::shared_lock<SwapFirstMutex>(state.data_files_mutex);
}

Result<std::shared_lock<SwapFirstMutex>> share_data_files_for_request(AppState& state) {
  SwapFirstMutex& files = state.data_files_mutex;
  if (auto passed = busy_unless_passed(files.lock_shared_for_request()); !passed) return fail(passed.error());
  return std::shared_lock<SwapFirstMutex>(files, std::adopt_lock);
}

Result<std::optional<DbConn>> open_side_reader(AppState& state) {
  if (!state.db_path) return std::optional<DbConn>();
  std::optional<std::string> key = copy_db_key(state);
  auto conn = open_encrypted(*state.db_path, key);
  if (key) OPENSSL_cleanse(key->data(), key->size());
  if (!conn) return fail(conn.error());
  auto mode = conn->query_text("PRAGMA journal_mode");
  if (!mode) return fail(mode.error());
  if (!*mode || **mode != "wal") return std::optional<DbConn>();
  if (auto r = use_copy_page_cache(*conn); !r) return fail(r.error());
  return std::optional<DbConn>(std::move(*conn));
}

SideReaderLease::~SideReaderLease() {
  // The slot goes back before the gate's pass: the reader's transaction is
  // rolled back by then (read_on_snapshot's), so the read no longer holds
  // the log when the checkpointer sees it gone.
  if (pool_) pool_->give_back(std::move(reader_), want_);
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

Result<SideReaderLease> lease_side_reader(AppState& state, ReadHold hold, ReaderWant want) {
  std::optional<PhaseSpan> waiting(std::in_place, RequestPhase::Gate);
  auto files = share_data_files_for_request(state);
  if (!files) return fail(files.error());
  SideReaderLease lease(std::move(*files));
  // The gate before a reader of the pool: a read waiting at a closed gate
  // (an export behind a drain) holds none of the few readers the brief
  // reads passing meanwhile need.
  auto pass = state.reader_gate.pass(hold);
  if (!pass) return fail(pass.error());
  if (!*pass) return lease;  // no room to wait: the live connection's line
  waiting.reset();
  std::optional<PhaseSpan> taking(std::in_place, RequestPhase::Lease);
  if (hold == ReadHold::Rows) want = ReaderWant::Apart;
  auto slot = state.side_readers.take(want);
  if (!slot && slot.error() == Waited::NoSeat) return lease;  // as above
  if (!slot) return fail(store_busy_error());
  std::optional<SideReaderPool::Reader> reader = std::move(*slot);
  if (!reader) reader = open_pooled_reader(state);
  if (reader) SideReaderPool::resize_cache(*reader);
  taking.reset();
  if (!reader) {
    state.side_readers.give_back(std::nullopt, want);
    return lease;
  }
  lease.pool_ = &state.side_readers;
  lease.want_ = want;
  lease.reader_ = std::move(reader);
  lease.pass_.emplace(std::move(**pass));
  return lease;
}

std::unique_lock<SwapFirstMutex> own_data_files(AppState& state) {
  std::unique_lock files(state.data_files_mutex);
  state.side_readers.close_idle();
  return files;
}

}  // namespace mirel
