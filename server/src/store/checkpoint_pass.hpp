#pragma once
// One checkpoint pass over the write-ahead log and the syncs around it: the
// pieces the store's checkpointer (store/checkpointer.hpp) builds its rounds
// and its restart (store/log_restart.hpp) from, and the figures both share.
// None of them takes a lock of ours.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// The frames of the log and how many of them are in the database file after
// one checkpoint. A checkpoint that finds readers it may not wait for is no
// failure: it gives what it got to. One that finds another checkpoint
// running gets no figures at all (both -1, which would read as a log copied
// to its end): ran() is false then.
struct LogFrames {
  int log = 0;
  int copied = 0;
  bool ran() const { return log >= 0; }
  bool at_end() const { return ran() && copied == log; }
};

// One checkpoint of `mode` (SQLITE_CHECKPOINT_*) of `schema` on `conn`; none
// when it failed.
std::optional<LogFrames> checkpoint_pass(sqlite3* conn, const char* schema, int mode);

// A passive pass of `conn`'s main database made off the database lock, the
// file synced in pieces as it copies (store/sync_pace.hpp): the rounds' and
// the restart's catch-up passes. Never for a copy under the lock.
std::optional<LogFrames> paced_pass(DbConn& conn);

// The bytes `frames` frames of pages of `page_size` take in the log's file
// (the file itself is kept at up to kLogSizeLimitBytes when the log starts
// over, and written over).
std::uintmax_t log_bytes(int frames, int page_size);

// The size of the store's -wal file; 0 when it has none.
std::uintmax_t log_file_size(const AppState& state);

enum class StoreFile { Database, Log };

// Syncs the database file or its -wal through `conn`'s own handle of it;
// false when the connection has none open or the sync fails. Never through
// a descriptor opened for the purpose: closing any descriptor of a file
// drops every POSIX lock the process holds on it, and another process's
// connection would then take itself for the file's last user and delete
// the log the live connection is still writing.
bool sync_store_file(DbConn& conn, StoreFile which);

// What one cut of the log's file did (cut_log_file).
enum class LogCut {
  Within,  // the file is within the size asked (or there is no log)
  Cut,     // the file was cut back by at most a step
  InUse,   // the log's own frames reach past where the cut would end
  Failed,  // the file could not be read or cut
};

// Cuts the log's file of `live` back by at most `step` bytes, never below
// `floor`, through the connection's own handle of it. Only frames of an
// earlier generation of the log are cut: each generation is written from
// the file's start, so when the frame at the new end carries salts other
// than the log header's, no frame of the current one lies past it. The
// caller holds the database lock (the connection is outside a transaction);
// the cut holds SQLite's write lock of the log, so that no commit of any
// connection writes meanwhile.
LogCut cut_log_file(DbConn& live, std::uintmax_t floor, std::uintmax_t step);

// Begins a read transaction on `conn` on the log as it is: while it lasts,
// no writer starts the log over (SQLite restarts it only when no reader
// holds one of the log's read marks). False, outside any transaction, when
// it could not begin.
bool begin_log_read(DbConn& conn);

// How often the log is checkpointed beside the requests (the restart is
// looked for more often while commits come, in checkpointer.cpp).
inline constexpr std::chrono::milliseconds kSideCheckpointPeriod{1000};

// What the live connection's wal hook saw of its commits (the committing
// request's thread, under the database lock, writes; the checkpointer's
// thread reads): atomics, kept once per checkpointer.
struct LiveLog {
  // The steady clock at the live connection's last commit; 0 before one.
  std::atomic<std::chrono::steady_clock::rep> last_commit{0};
  // The frames in the log after the live connection's last commit (the
  // hook's figure): a pass's own figure is the log's end when it began.
  std::atomic<std::int64_t> frames{0};
  // The log's generation: how often the hook saw the log start over (a
  // commit leaving fewer frames than the one before). A figure of frames
  // kept from round to round keeps the generation it was taken in beside
  // it, and counts only while this has not moved.
  std::atomic<std::uint64_t> generation{0};

  // Counts one commit that left `log_frames` frames (the hook's alone).
  void committed(int log_frames);
  // True when the hook saw no commit for a kSideCheckpointPeriod (or none yet).
  bool quiet() const;
  // True when the live connection committed after `moment`.
  bool committed_since(std::chrono::steady_clock::time_point moment) const;
};

// The database file's syncs after the passes, between restarts and in a
// restart's catch-up (the checkpointer's thread alone): up to which frame of
// which generation of the log it was last synced, and when.
class DatabaseSyncs {
 public:
  explicit DatabaseSyncs(const LiveLog& live) : live_(live) {}
  // The frames up to `copied` copied into the database file since its last
  // sync (all of them when the log started over since).
  int unsynced_frames(int copied) const;
  // Syncs the database file through `reader` after a pass that copied the
  // log up to frame `copied`, unless it is synced up to there already.
  void sync_copied_pages(DbConn& reader, int copied);
  std::chrono::steady_clock::time_point last_sync() const { return last_sync_; }

 private:
  const LiveLog& live_;
  int synced_frames_ = -1;
  std::uint64_t generation_at_sync_ = 0;
  std::chrono::steady_clock::time_point last_sync_{};
};

}  // namespace mirel
