// Checkpoints beside the requests: a side connection writes the log back,
// the live connection's own automatic checkpoint stays off while it can, and
// comes back whenever the side one cannot run.
#include "store/checkpointer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "state_fixture.hpp"
#include "store/open.hpp"
#include "store/side_reader.hpp"

namespace mirel::test {
namespace {

class SideCheckpoint : public StateTest {
 protected:
  // About 2,000 pages of log, written as a sale writes: on the live connection, under the lock.
  void write_many_pages() {
    auto db = lock_database(*state);
    ASSERT_TRUE(db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                         "INSERT INTO t SELECT randomblob(4000) FROM n"));
  }
  std::uintmax_t log_size() const { return std::filesystem::file_size(path_with_suffix(*state->db_path, "-wal")); }
};

TEST_F(SideCheckpoint, WritesTheLogBackOffTheLiveConnection) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
  ASSERT_EQ(live_autocheckpoint(), kLiveAutoCheckpointPages);
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  EXPECT_EQ(live_autocheckpoint(), 0);
  // With the live checkpoint off, a second batch makes the log twice as long...
  write_many_pages();
  const auto one_batch = log_size();
  write_many_pages();
  EXPECT_GT(log_size(), one_batch * 3 / 2);
  // ... until a side round has written it all back: the next batch then
  // starts the log over (in a file the round may have cut, the log being
  // past kLogRestartBytes) and it grows no more.
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  const auto checkpointed = log_size();
  write_many_pages();
  EXPECT_LE(log_size(), std::max(checkpointed, one_batch * 11 / 10));
  EXPECT_EQ(live_autocheckpoint(), 0);
}

// True when another process finds a lock of this one on the file (the
// live connection's, which tells another process's connection that it is
// not the file's last user).
bool locked_for_other_processes(const std::filesystem::path& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::_exit(held ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The rounds sync both files, and the restart's catch-up copies and syncs
// them again: none of that may drop the live connection's lock on the file.
TEST_F(SideCheckpoint, SyncsKeepTheLiveConnectionsLockOnTheFile) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  for (int i = 0; i < 6; ++i) write_many_pages();  // past kLogRestartBytes: a restart's passes and syncs
  ASSERT_TRUE(locked_for_other_processes(*state->db_path));
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  EXPECT_TRUE(locked_for_other_processes(*state->db_path));
  write_many_pages();
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  EXPECT_TRUE(locked_for_other_processes(*state->db_path));
}

// The default file system of SQLite, counting the syncs of every -wal file
// opened while it is installed. Each file is the default one's, with a
// method table of its own after it whose xSync counts and passes on.
class CountedLogSyncs {
 public:
  CountedLogSyncs() : base_(sqlite3_vfs_find(nullptr)) {
    installed_ = this;
    vfs_ = *base_;
    vfs_.zName = "counted-log-syncs";
    vfs_.szOsFile = base_->szOsFile + static_cast<int>(sizeof(Extra));
    vfs_.xOpen = &open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  ~CountedLogSyncs() {
    sqlite3_vfs_register(base_, 1);
    sqlite3_vfs_unregister(&vfs_);
    installed_ = nullptr;
  }
  int count() const { return syncs_.load(); }

 private:
  struct Extra {
    sqlite3_io_methods methods;
    const sqlite3_io_methods* base;
    bool log;
  };
  static Extra& extra_of(sqlite3_file* f) {
    return *reinterpret_cast<Extra*>(reinterpret_cast<char*>(f) + installed_->base_->szOsFile);
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    sqlite3_vfs* base = installed_->base_;
    const int rc = base->xOpen(base, name, f, flags, out_flags);
    if (rc != SQLITE_OK || !f->pMethods) return rc;
    Extra& extra = extra_of(f);
    extra.base = f->pMethods;
    extra.methods = *f->pMethods;
    extra.log = (flags & SQLITE_OPEN_WAL) != 0;
    extra.methods.xSync = [](sqlite3_file* file, int sync_flags) {
      if (extra_of(file).log) ++installed_->syncs_;
      return extra_of(file).base->xSync(file, sync_flags);
    };
    f->pMethods = &extra.methods;
    return rc;
  }

  static inline CountedLogSyncs* installed_ = nullptr;
  sqlite3_vfs* base_;
  sqlite3_vfs vfs_{};
  std::atomic<int> syncs_{0};
};

// Sales committed while a long read (a backup's copy) holds the log back
// are synced by the next pass all the same, though it copies none of them;
// a pass with nothing new to sync syncs nothing.
TEST_F(SideCheckpoint, SyncsTheLogsNewFramesWhileALongReadHoldsThem) {
  CountedLogSyncs syncs;
  open_state("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE t(x);");
  // Every connection closes before the counting file system goes.
  struct CloseFirst {
    AppStatePtr& state;
    ~CloseFirst() { state.reset(); }
  } close_first{state};
  SideCheckpointer checkpointer(*state);
  ASSERT_TRUE(checkpointer.round());
  auto long_read = open_side_reader(*state);
  ASSERT_TRUE(long_read && *long_read);
  ASSERT_TRUE((*long_read)->exec("BEGIN; SELECT count(*) FROM t;"));
  write_many_pages();
  const int before = syncs.count();
  std::this_thread::sleep_for(kSideCheckpointPeriod);
  ASSERT_TRUE(checkpointer.round());
  EXPECT_GT(syncs.count(), before) << "the frames after the long read's moment were left unsynced";
  const int after = syncs.count();
  std::this_thread::sleep_for(kSideCheckpointPeriod);
  ASSERT_TRUE(checkpointer.round());
  EXPECT_EQ(syncs.count(), after);
  ASSERT_TRUE((*long_read)->exec("COMMIT"));
}

TEST_F(SideCheckpoint, LiveCheckpointComesBackWhenNoSideRoundRuns) {
  open_state("PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
  ASSERT_TRUE(checkpoint_beside_requests(*state));
  ASSERT_EQ(live_autocheckpoint(), 0);
  // A side connection that cannot open (here: a key that is not the database's).
  state->db_key = SecretText(random_hex_key());
  EXPECT_FALSE(checkpoint_beside_requests(*state));
  EXPECT_EQ(live_autocheckpoint(), kLiveAutoCheckpointPages);
  // A database without a write-ahead log has no side reader: the setting is left on.
  state->db_key = SecretText(key);
  {
    auto db = lock_database(*state);
    ASSERT_TRUE(db->exec("PRAGMA journal_mode=DELETE; PRAGMA wal_autocheckpoint=0;"));
  }
  EXPECT_TRUE(checkpoint_beside_requests(*state));
  EXPECT_EQ(live_autocheckpoint(), kLiveAutoCheckpointPages);
}

}  // namespace
}  // namespace mirel::test
