// The write-ahead log stays small: commits that follow each other for many
// checkpoint rounds leave a -wal file back under the bound soon after they
// stop, whether each commit takes the lock on its own (sales) or one hold
// of the lock covers them all (an import); a backup's hold or a reader's
// snapshot keeps the log until it ends, and the next round brings it back;
// a restart behind the readers' gate keeps brief reads out only for its
// last step, however slow its catch-up.
#include "store/checkpointer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "base/test_hook.hpp"
#include "state_fixture.hpp"
#include "store/checkpoint_pass.hpp"
#include "store/open.hpp"
#include "store/side_reader.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

// What the store promises for the file after a burst.
constexpr std::uintmax_t kLogBound = 64u << 20;

class LogRestart : public StateTest {
 protected:
  void SetUp() override {
    open_state("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t(x);");
  }
  std::uintmax_t log_size() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path_with_suffix(*state->db_path, "-wal"), ec);
    return ec ? 0 : size;
  }
  // The salts of the log's header (its bytes 16-23), which SQLite renews
  // each time the log starts over; 0 before the log has a header.
  std::uint64_t log_salts() const {
    std::ifstream file(path_with_suffix(*state->db_path, "-wal"), std::ios::binary);
    char header[24] = {};
    if (!file.read(header, sizeof header)) return 0;
    std::uint64_t salts = 0;
    std::memcpy(&salts, header + 16, sizeof salts);
    return salts;
  }
  // One commit of `rows` rows of 4,000 random bytes (a page and a half each
  // in the log), the oldest rows deleted so the database itself stays small.
  static void commit_rows(DbConn& conn, int rows) {
    ASSERT_TRUE(conn.exec("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) +
                          ") INSERT INTO t SELECT randomblob(4000) FROM n; "
                          "DELETE FROM t WHERE rowid <= (SELECT max(rowid) FROM t) - 3000; COMMIT;"));
  }
  void write_log(int rows) {
    auto db = lock_database(*state);
    commit_rows(db.conn(), rows);
  }
  // The same rows in a Transaction, as the server's writes commit, after
  // some work of the request's own.
  static void commit_rows_in_transaction(DbConn& conn, int rows) {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(conn.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(rows) +
                          ") INSERT INTO t SELECT randomblob(4000) FROM n; "
                          "DELETE FROM t WHERE rowid <= (SELECT max(rowid) FROM t) - 3000;"));
    auto committed = tx->commit();
    ASSERT_TRUE(committed) << committed.error().text();
  }
  // The frames of the log as it stands: those after the header that carry
  // its salts, up to the last that ends a commit (a log that started over
  // writes over the old one's frames, so the file's size alone says
  // nothing of it).
  std::int64_t log_frames() const {
    std::ifstream file(path_with_suffix(*state->db_path, "-wal"), std::ios::binary);
    char header[32] = {};
    if (!file.read(header, sizeof header)) return 0;
    const std::uint32_t page = static_cast<std::uint32_t>(static_cast<unsigned char>(header[8])) << 24 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(header[9])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(header[10])) << 8 |
                               static_cast<unsigned char>(header[11]);
    std::int64_t frames = 0, committed = 0;
    for (char frame[24]; file.seekg(32 + frames * (page + 24)) && file.read(frame, sizeof frame);) {
      if (std::memcmp(frame + 8, header + 16, 8) != 0) break;
      ++frames;
      if (std::memcmp(frame + 4, "\0\0\0\0", 4) != 0) committed = frames;
    }
    return committed;
  }
  std::int64_t row_count() { return lock_database(*state)->query_int("SELECT count(*) FROM t").value().value_or(-1); }
};

// Commits back to back for several rounds of the real loop, then waits for
// the file to come back under the bound; under one hold the log is brought
// back while the commits go on. Transactions that follow each other as fast
// as a client can send them (selling back to back) see the log start over as
// they go: the first commit after the lock's short hold waits for the
// database file's sync instead of appending to the log.
TEST_F(LogRestart, BurstOfCommitsEndsUnderTheBound) {
  struct Case {
    const char* name;
    bool one_hold;     // every commit under one hold of the lock, as an import writes
    bool back_to_back;  // Transaction commits with a bare round trip between them
  };
  for (const Case& c : {Case{"a hold of the lock per commit", false, false},
                        Case{"one hold for the whole burst", true, false},
                        Case{"transactions back to back", false, true}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(lock_database(*state)->exec("PRAGMA wal_autocheckpoint=1000"));  // as a fresh connection has it
    std::jthread checkpoints([this](std::stop_token stop) { side_checkpoint_loop(state, stop); });
    // The loop's checkpointer is made (its commit hook on) before the burst, as at a server's start.
    for (int i = 0; i < 200 && live_autocheckpoint() != 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(live_autocheckpoint(), 0);
    std::uintmax_t written = 0, largest = 0;
    std::uint64_t salts = log_salts();
    int started_over = 0;  // times the log started over during the burst
    const auto burst_end = std::chrono::steady_clock::now() + 5 * kSideCheckpointPeriod;
    {
      std::optional<DbLock> hold;
      while (std::chrono::steady_clock::now() < burst_end || written < 2 * kLogBound) {
        if (!hold) hold.emplace(*state);
        if (c.back_to_back) commit_rows_in_transaction(hold->conn(), 20);
        else commit_rows(hold->conn(), 20);  // about what a sale writes
        written += 20 * 4000;                // the data alone: the log holds more
        largest = std::max(largest, log_size());
        if (const auto now = log_salts(); now != salts) {
          started_over += salts != 0;
          salts = now;
        }
        if (!c.one_hold) hold.reset();
        // A client's round trip between two requests; back to back, far
        // shorter than a sync of the database file.
        std::this_thread::sleep_for(c.back_to_back ? std::chrono::microseconds(200) : 1ms);
      }
    }
    // Unchecked, the log would hold all that was written.
    ASSERT_GT(written, 2 * kLogBound);
    // Back to back, the log starts over while the commits go on (the first
    // commit after a restart's hold writes it from its beginning), however
    // slowly a loaded machine runs the rounds: the count, not the size a
    // round lets it reach, is what load cannot change.
    if (c.back_to_back) {
      EXPECT_GE(started_over, 1) << "largest during the burst: " << largest;
    }
    const auto waited_from = std::chrono::steady_clock::now();
    while (log_size() >= kLogBound && std::chrono::steady_clock::now() - waited_from < 10 * kSideCheckpointPeriod)
      std::this_thread::sleep_for(50ms);
    EXPECT_LT(log_size(), kLogBound) << "largest during the burst: " << largest;
    EXPECT_EQ(row_count(), 3000);
  }
}

// A round while something holds the log leaves it; the round after the
// hold ends cuts it to nothing (the lock is free: no commit runs).
TEST_F(LogRestart, HeldLogComesBackWhenTheHoldEnds) {
  struct Case {
    const char* name;
    bool backup;  // a LogRestartHold; else a reader's snapshot
  };
  for (const Case& c : {Case{"a backup's hold", true}, Case{"a reader's snapshot", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(checkpoint_beside_requests(*state));
    std::optional<LogRestartHold> held;
    std::optional<DbConn> reader;
    if (c.backup) held.emplace(*state);
    else {
      auto opened = open_side_reader(*state);
      ASSERT_TRUE(opened && *opened);
      reader = std::move(*opened);
      ASSERT_TRUE(reader->exec("BEGIN; SELECT count(*) FROM t;"));
    }
    for (int i = 0; i < 12; ++i) write_log(1000);
    const auto grown = log_size();
    ASSERT_GT(grown, kLogRestartBytes);
    ASSERT_TRUE(checkpoint_beside_requests(*state));
    EXPECT_GE(log_size(), grown);
    held.reset();
    if (reader) {
      ASSERT_TRUE(reader->exec("ROLLBACK"));
    }
    ASSERT_TRUE(checkpoint_beside_requests(*state));
    EXPECT_EQ(log_size(), 0u);
    EXPECT_EQ(row_count(), 3000);
  }
}

// When the lock is busy at the round's end, the live connection's next
// commit copies the few frames left, and the commit after starts the log
// over. No commit cuts the file: the next round cuts it back to the size
// limit.
TEST_F(LogRestart, BusyLockLeavesTheRestartToTheNextCommits) {
  SideCheckpointer checkpointer(*state);
  ASSERT_TRUE(checkpointer.round());  // puts the commit hook on the live connection
  for (int i = 0; i < 16; ++i) write_log(1000);
  ASSERT_GT(log_size(), static_cast<std::uintmax_t>(kLogSizeLimitBytes));
  const std::uint64_t salts = log_salts();
  {
    auto db = lock_database(*state);
    std::thread([&] { ASSERT_TRUE(checkpointer.round()); }).join();
    EXPECT_EQ(log_salts(), salts);  // nothing restarted or cut under a busy lock
    commit_rows(db.conn(), 10);
    commit_rows(db.conn(), 10);
    EXPECT_NE(log_salts(), salts);
    EXPECT_GT(log_size(), static_cast<std::uintmax_t>(kLogSizeLimitBytes));
  }
  ASSERT_TRUE(checkpointer.round());
  EXPECT_LE(log_size(), static_cast<std::uintmax_t>(kLogSizeLimitBytes));
  EXPECT_EQ(row_count(), 3000);
}

// A cut of the log's file goes only through frames of an earlier log: a log
// grown past the limit keeps its file whole; once it has started over, the
// file is cut a step at a time down to the limit, and a copy of the files
// as the cut left them (a power cut right after) opens with every row.
TEST_F(LogRestart, ACutTakesOnlyFramesOfAnEarlierLog) {
  constexpr std::uintmax_t kStep = 16u << 20;
  SideCheckpointer checkpointer(*state);  // its hook lifts SQLite's own cut
  ASSERT_TRUE(checkpointer.round());
  for (int i = 0; i < 16; ++i) write_log(1000);
  const std::uintmax_t grown = log_size();
  ASSERT_GT(grown, kLogSizeLimitBytes + 2 * kStep);
  {
    auto db = lock_database(*state);
    EXPECT_EQ(cut_log_file(db.conn(), kLogSizeLimitBytes, kStep), LogCut::InUse);
  }
  EXPECT_EQ(log_size(), grown);
  // Copied to its end, the log starts over at the next commit.
  ASSERT_TRUE(lock_database(*state)->exec("PRAGMA wal_checkpoint(PASSIVE)"));
  write_log(10);
  EXPECT_EQ(log_size(), grown);
  const TempDir copy;
  {
    auto db = lock_database(*state);
    int cuts = 0;
    LogCut cut;
    for (std::uintmax_t before = log_size(); (cut = cut_log_file(db.conn(), kLogSizeLimitBytes, kStep)) == LogCut::Cut;
         before = log_size(), ++cuts)
      EXPECT_LE(before - log_size(), kStep);
    EXPECT_EQ(cut, LogCut::Within);
    EXPECT_GE(cuts, 2);
    EXPECT_LE(log_size(), static_cast<std::uintmax_t>(kLogSizeLimitBytes));
    for (const char* suffix : {"", "-wal"})
      std::filesystem::copy_file(path_with_suffix(*state->db_path, suffix), path_with_suffix(copy.path / "m.db", suffix));
  }
  EXPECT_EQ(row_count(), 3000);
  auto reopened = open_encrypted(copy.path / "m.db", key);
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->query_text("PRAGMA integrity_check").value().value_or(""), "ok");
  EXPECT_EQ(reopened->query_int("SELECT count(*) FROM t").value().value_or(-1), 3000);
}

#ifdef MIREL_TEST_HOOKS
// Each catch-up pass of a restart takes `pass` longer (a sync of a busy
// disk after it) while this lives, and the first pass that finds
// `held()` true takes `held_pass` instead. A hook once set is never freed
// (it may be running): set once for the process, armed by each test for
// its rounds, which run on the test's own thread.
class SlowCatchUpPasses {
 public:
  // `at_pass`, when given, runs on the restart's thread as each slow pass
  // has copied, before its sleep, and may make the pass longer.
  explicit SlowCatchUpPasses(std::chrono::milliseconds pass, std::function<bool()> held = {},
                             std::chrono::milliseconds held_pass = {}, std::function<void()> at_pass = {}) {
    static const bool hooked = [] {
      set_test_hook(TestHook::RestartCatchUpPass, [] {
        ++begun;
        if (at_each) at_each();
        auto sleep = std::chrono::milliseconds(slow_ms.load());
        if (held_when && held_ms > 0 && held_when()) sleep = std::chrono::milliseconds(std::exchange(held_ms, 0));
        std::this_thread::sleep_for(sleep);
      });
      return true;
    }();
    (void)hooked;
    held_when = std::move(held);
    held_ms = held_pass.count();
    at_each = std::move(at_pass);
    slow_ms = pass.count();
  }
  ~SlowCatchUpPasses() {
    slow_ms = 0;
    held_when = {};
    at_each = {};
  }
  // The slow passes begun since the process started.
  static int passes_begun() { return begun.load(); }

 private:
  static inline std::atomic<int> begun{0};
  static inline std::atomic<std::int64_t> slow_ms{0};
  static inline std::function<bool()> held_when;
  static inline std::function<void()> at_each;
  static inline std::int64_t held_ms = 0;
};

// Behind the readers' gate a catch-up pass beside the brief reads that
// leaves more than this (LogRestart::kCaughtUpFrames, 32 MiB of 4 KiB pages)
// is followed by another beside them, the gate still open to them.
constexpr std::int64_t kCaughtUpFrames = 8192;

// A restart that reads held back goes behind the readers' gate; its
// catch-up passes are slow (a sync of a busy disk after each) while commits
// go on: after each of the first kLeavingPasses passes an import's commits
// leave more than kCaughtUpFrames, after the later ones a sale's. Brief
// reads wait at the gate for the last passes and the copy under the lock
// only, not for the whole catch-up, and the log still starts over. The
// commits are made by the passes' hook, so the passes are as many on a fast
// machine as on a loaded one; a read kept outside the gate, moved to the
// log's end after each hook's commits, stops SQLite from starting the log
// over by itself at a commit after a pass that copied it to its end (which
// would end the catch-up early, at whatever pass it happened).
TEST_F(LogRestart, BriefReadsWaitAtTheGateOnlyForTheRestartsLastStep) {
  constexpr int kLeavingPasses = 3;
  SideCheckpointer checkpointer(*state);
  ASSERT_TRUE(checkpointer.round());
  // A brief read in flight since before the log grew holds the restart
  // back (its snapshot pins the log from its start); the round after closes
  // the gate, and the read ends 200 ms into it.
  std::optional<std::pair<ReaderGate::Pass, DbConn>> held;
  {
    auto pass = state->reader_gate.pass(ReadHold::Brief);
    auto reader = open_side_reader(*state);
    ASSERT_TRUE(pass && *pass && reader && *reader && (*reader)->exec("BEGIN; SELECT count(*) FROM t;"));
    held.emplace(std::move(**pass), std::move(**reader));
  }
  for (int i = 0; i < 4; ++i) write_log(1000);  // past the bound, under kLogHardBytes
  ASSERT_GT(log_size(), kLogRestartBytes);
  ASSERT_TRUE(checkpointer.round());
  ASSERT_GT(log_size(), kLogRestartBytes);
  const std::uint64_t salts = log_salts();
  // The read outside the gate, begun on a log not copied to its end (the
  // round was held back), so it holds one of the log's read marks.
  auto pinned = open_side_reader(*state);
  ASSERT_TRUE(pinned && *pinned);
  DbConn& pin = **pinned;
  ASSERT_TRUE(pin.exec("BEGIN; SELECT count(*) FROM t;"));
  std::atomic<bool> round_done{false};
  std::atomic<std::int64_t> longest_wait_ms{0};
  std::atomic<int> most_passes_in_a_wait{0};
  // Of the waits at the gate a pass began during, the round's passes begun
  // before the earliest of them.
  std::atomic<int> first_pass_waited_for{std::numeric_limits<int>::max()};
  const int passes_before_round = SlowCatchUpPasses::passes_begun();
  // Brief reads back to back meanwhile, each holding a snapshot for 5 ms.
  auto opened = open_side_reader(*state);
  ASSERT_TRUE(opened && *opened);
  DbConn& brief_reader = **opened;
  std::jthread brief_reads([&] {
    std::this_thread::sleep_for(200ms);
    held.reset();
    while (!round_done) {
      const auto asked = std::chrono::steady_clock::now();
      const int passes_before = SlowCatchUpPasses::passes_begun();
      auto pass = state->reader_gate.pass(ReadHold::Brief);
      ASSERT_TRUE(pass);
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
      const int passes_in_wait = SlowCatchUpPasses::passes_begun() - passes_before;
      longest_wait_ms = std::max<std::int64_t>(longest_wait_ms, waited.count());
      most_passes_in_a_wait = std::max(most_passes_in_a_wait.load(), passes_in_wait);
      if (passes_in_wait > 0)
        first_pass_waited_for = std::min(first_pass_waited_for.load(), passes_before - passes_before_round);
      ASSERT_TRUE(brief_reader.exec("BEGIN; SELECT count(*) FROM t;"));
      std::this_thread::sleep_for(5ms);
      ASSERT_TRUE(brief_reader.exec("ROLLBACK"));
    }
  });
  // Each pass lasts 800 ms, then commits (on the restart's thread, as each
  // pass has copied) and moves the read outside the gate past them. The
  // commits come after the sleep, so the store is never quiet when the
  // restart's copy under the lock comes.
  int hooked = 0;
  const auto at_pass = [&] {
    std::this_thread::sleep_for(800ms);
    const std::int64_t from = log_frames();
    if (++hooked <= kLeavingPasses) {
      // In commits of some 380 pages, so each of the three adds just over
      // kCaughtUpFrames and the log stays under the cap (eight times the
      // bound): no turn of the lock's line is raised.
      while (log_frames() - from <= kCaughtUpFrames) write_log(250);
    } else {
      write_log(20);
    }
    ASSERT_TRUE(pin.exec("ROLLBACK; BEGIN; SELECT count(*) FROM t;"));
  };
  {
    SlowCatchUpPasses slow(0ms, {}, {}, at_pass);
    ASSERT_TRUE(checkpointer.round());
  }
  const int round_passes = SlowCatchUpPasses::passes_begun() - passes_before_round;
  round_done = true;
  brief_reads.join();
  ASSERT_TRUE(pin.exec("ROLLBACK"));
  write_log(10);
  EXPECT_NE(log_salts(), salts) << "the log did not start over";
  // The passes that each left more than kCaughtUpFrames, the one that found
  // the log caught up (the gate then shut to brief reads) and at least one
  // more behind the shut gate.
  EXPECT_GE(round_passes, kLeavingPasses + 2);
  // The gate was shut for at least a slow pass, but no brief read waited
  // while the catch-up copied what the commits had left, nor through more
  // than the last two passes. Counted in passes, not in time: on a slow
  // disk the syncs of the last step alone may take seconds.
  EXPECT_GT(longest_wait_ms.load(), 100);
  EXPECT_GE(first_pass_waited_for.load(), kLeavingPasses + 1) << "of " << round_passes << " passes";
  EXPECT_LE(most_passes_in_a_wait.load(), 2) << "of " << round_passes << " passes";
  EXPECT_EQ(row_count(), 3000);
}

// A restart slowed by a busy disk (each catch-up pass 300 ms) while one
// writer commits back to back through the lock's line, as a seller does:
// once a commit has left the log past its cap (eight times the bound), no
// other commit lands while the turn it raised stands, so at every pass of
// the catch-up meanwhile the log holds at most the cap and that one commit,
// however slow the machine; and the log starts over. Without the cap every
// commit of the whole slow catch-up lands in the log. When the pass the
// writer waits behind takes longer than the cap's turn may stand (7 s), the
// writer goes on after LogCap::kTurnMost.
TEST_F(LogRestart, ASlowRestartHoldsCommitsBackPastTheCap) {
  constexpr std::uintmax_t kBound = 1u << 20;
  set_log_restart_bytes(kBound);
  struct BoundBack {
    ~BoundBack() { set_log_restart_bytes(kLogRestartBytes); }
  } bound_back;
  const auto turn_raised = [this] {
    std::lock_guard lock(state->lock_line.mutex);
    return state->lock_line.line.turn_raised();
  };
  const std::int64_t page_size = lock_database(*state)->query_int("PRAGMA page_size").value().value_or(0);
  ASSERT_GT(page_size, 0);
  // The cap: eight times the bound (LogRestart::kLogCapTimes), in pages.
  const std::int64_t cap_frames = static_cast<std::int64_t>(8 * kBound) / page_size;
  for (const auto held_pass : {0ms, 7000ms}) {
    SCOPED_TRACE(held_pass.count());
    std::atomic<int> commits{0};
    std::atomic<std::int64_t> longest_wait_ms{0};
    std::atomic<std::int64_t> most_commit_frames{0};  // the frames the largest commit added
    // The log's frames at the passes that ran while the cap's turn stood.
    std::vector<std::int64_t> frames_held;
    // A catch-up whose first pass found nothing new (no commit landed since
    // the round's own checkpoint) restarts the log at once, under the cap:
    // the restart is then tried again.
    for (int attempt = 0; attempt < 5 && frames_held.empty(); ++attempt) {
      SideCheckpointer checkpointer(*state);
      ASSERT_TRUE(checkpointer.round());
      std::atomic<bool> done{false}, writing{true};
      commits = 0;
      longest_wait_ms = 0;
      std::jthread writes([&] {
        struct Ended {
          std::atomic<bool>& writing;
          ~Ended() { writing = false; }
        } ended{writing};
        while (!done) {
          const auto asked = std::chrono::steady_clock::now();
          auto db = lock_database_for_request(*state);
          ASSERT_TRUE(db) << db.error().text();
          const auto waited =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
          longest_wait_ms = std::max<std::int64_t>(longest_wait_ms, waited.count());
          const std::uint64_t salts_before = log_salts();
          const std::int64_t frames_before = log_frames();
          commit_rows_in_transaction(db->conn(), 200);  // some 300 pages
          const std::int64_t added = log_frames() - (log_salts() == salts_before ? frames_before : 0);
          most_commit_frames = std::max(most_commit_frames.load(), added);
          ++commits;
        }
      });
      const std::uintmax_t from = log_size();
      while (log_size() < from + 3 * kBound) std::this_thread::sleep_for(5ms);
      const std::uint64_t salts = log_salts();
      // Each pass lasts until three more commits have landed (more than a
      // quiet copy's frames left, so the catch-up goes on) or the cap's
      // turn stands: the log reaches the cap during the catch-up however
      // fast the writer is.
      const auto at_pass = [&] {
        for (const int until = commits + 3; writing && commits < until && !turn_raised();)
          std::this_thread::sleep_for(1ms);
        const std::int64_t frames = log_frames();
        if (turn_raised()) frames_held.push_back(frames);
      };
      {
        // A restart may take more than one round (a pass that got no further).
        SlowCatchUpPasses slow(300ms, turn_raised, held_pass, at_pass);
        for (int round = 0; round < 5 && log_salts() == salts; ++round) ASSERT_TRUE(checkpointer.round());
      }
      done = true;
      writes.join();
      write_log(10);
      EXPECT_NE(log_salts(), salts) << "the log did not start over";
    }
    ASSERT_FALSE(frames_held.empty()) << "no catch-up ran past the cap";
    if (held_pass == 0ms) {
      EXPECT_GT(commits.load(), 10);
      for (const std::int64_t frames : frames_held)
        EXPECT_LE(frames, cap_frames + most_commit_frames.load()) << "the cap " << cap_frames;
      // Ended by the catch-up, not by the turn's own bound: that one would
      // have held the writer for about kTurnMost.
      EXPECT_LT(longest_wait_ms.load(), LogCap::kTurnMost.count() - 500);
    } else {
      EXPECT_GT(longest_wait_ms.load(), LogCap::kTurnMost.count() - 1000);
      EXPECT_LT(longest_wait_ms.load(), LogCap::kTurnMost.count() + 1000);
    }
  }
}
#endif

}  // namespace
}  // namespace mirel::test
