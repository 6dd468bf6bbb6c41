#include "store/checkpoint_pass.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "store/open.hpp"
#include "store/read_snapshot.hpp"
#include "store/sync_pace.hpp"

namespace mirel {

namespace {
// The log's file: a header, then frames of a header and a page each.
constexpr std::uintmax_t kLogHeaderBytes = 32, kFrameHeaderBytes = 24;
}  // namespace

std::optional<LogFrames> checkpoint_pass(sqlite3* conn, const char* schema, int mode) {
  LogFrames frames;
  const int rc = sqlite3_wal_checkpoint_v2(conn, schema, mode, &frames.log, &frames.copied);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) return std::nullopt;
  return frames;
}

std::optional<LogFrames> paced_pass(DbConn& conn) {
  SyncPace pace;
  return checkpoint_pass(conn.raw(), "main", SQLITE_CHECKPOINT_PASSIVE);
}

std::uintmax_t log_bytes(int frames, int page_size) {
  return frames <= 0 ? 0
                     : kLogHeaderBytes + std::uintmax_t(frames) * (std::uintmax_t(page_size) + kFrameHeaderBytes);
}

std::uintmax_t log_file_size(const AppState& state) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_with_suffix(*state.db_path, "-wal"), ec);
  return ec ? 0 : size;
}

bool sync_store_file(DbConn& conn, StoreFile which) {
  sqlite3_file* file = nullptr;
  const int op = which == StoreFile::Log ? SQLITE_FCNTL_JOURNAL_POINTER : SQLITE_FCNTL_FILE_POINTER;
  if (sqlite3_file_control(conn.raw(), "main", op, &file) != SQLITE_OK || !file || !file->pMethods) return false;
  return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

namespace {

std::uint32_t big_endian(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// cut_log_file, its caller holding the log's write lock.
LogCut cut_log_file_written_by_none(DbConn& live, std::uintmax_t floor, std::uintmax_t step) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(live.raw(), "main", SQLITE_FCNTL_JOURNAL_POINTER, &file) != SQLITE_OK || !file ||
      !file->pMethods)
    return LogCut::Within;
  sqlite3_int64 size = 0;
  if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return LogCut::Failed;
  if (size <= 0 || std::uintmax_t(size) <= floor) return LogCut::Within;
  // The header: its magic, the page size (big-endian) and the salts of the
  // log's current generation, which every frame of it repeats in its own
  // header (bytes 8-15).
  unsigned char header[kLogHeaderBytes];
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return LogCut::Failed;
  const std::uint32_t magic = big_endian(header);
  const std::uint32_t page_size = big_endian(header + 8);
  if ((magic & 0xFFFFFFFEu) != 0x377F0682u || page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)))
    return LogCut::Failed;
  // The new end: at a frame's start, `step` below the size at most and no
  // further than the last frame's start within `floor`.
  const std::uintmax_t frame = page_size + kFrameHeaderBytes;
  const auto frame_at_or_before = [&](std::uintmax_t at) {
    return kLogHeaderBytes + (std::max(at, kLogHeaderBytes) - kLogHeaderBytes) / frame * frame;
  };
  const std::uintmax_t stepped = std::uintmax_t(size) > step ? std::uintmax_t(size) - step + frame - 1 : 0;
  const std::uintmax_t end = std::max(frame_at_or_before(floor), frame_at_or_before(stepped));
  if (end >= std::uintmax_t(size)) return LogCut::Within;
  unsigned char frame_header[kFrameHeaderBytes];
  if (file->pMethods->xRead(file, frame_header, sizeof frame_header, static_cast<sqlite3_int64>(end)) != SQLITE_OK)
    return LogCut::Failed;
  if (std::memcmp(frame_header + 8, header + 16, 8) == 0) return LogCut::InUse;
  return file->pMethods->xTruncate(file, static_cast<sqlite3_int64>(end)) == SQLITE_OK ? LogCut::Cut
                                                                                        : LogCut::Failed;
}

}  // namespace

LogCut cut_log_file(DbConn& live, std::uintmax_t floor, std::uintmax_t step) {
  // SQLite's own write lock too, against a writer of another process; a
  // write transaction begun writes nothing until its first change.
  if (sqlite3_get_autocommit(live.raw()) == 0 || !live.exec("BEGIN IMMEDIATE")) return LogCut::Failed;
  const LogCut cut = cut_log_file_written_by_none(live, floor, step);
  (void)live.exec("ROLLBACK");
  return cut;
}

bool begin_log_read(DbConn& conn) {
  if (!conn.exec("BEGIN")) return false;
  if (fix_snapshot_moment(conn)) return true;
  (void)conn.exec("ROLLBACK");
  return false;
}

void LiveLog::committed(int log_frames) {
  last_commit.store(std::chrono::steady_clock::now().time_since_epoch().count());
  // A commit that leaves fewer frames than the one before started the log over.
  if (log_frames < frames.exchange(log_frames)) generation.fetch_add(1);
}

bool LiveLog::quiet() const {
  const auto last = last_commit.load();
  if (last == 0) return true;
  using Clock = std::chrono::steady_clock;
  return Clock::now().time_since_epoch() - Clock::duration(last) >= kSideCheckpointPeriod;
}

bool LiveLog::committed_since(std::chrono::steady_clock::time_point moment) const {
  return last_commit.load() > moment.time_since_epoch().count();
}

int DatabaseSyncs::unsynced_frames(int copied) const {
  // A log started over since the last sync holds none of the frames synced then.
  const int synced = live_.generation.load() == generation_at_sync_ ? synced_frames_ : 0;
  return copied - std::max(synced, 0);
}

void DatabaseSyncs::sync_copied_pages(DbConn& reader, int copied) {
  // SQLite syncs the database file only after a pass that ends at the log's
  // end, which never comes while commits follow each other: the pages the
  // passes copy would pile up unsynced, and the restart's sync, which a
  // commit waits for, would write them all at once.
  if (copied <= 0 || unsynced_frames(copied) <= 0) return;
  const std::uint64_t generation = live_.generation.load();
  if (!sync_store_file(reader, StoreFile::Database)) return;
  synced_frames_ = copied;
  generation_at_sync_ = generation;
  last_sync_ = std::chrono::steady_clock::now();
}

}  // namespace mirel
