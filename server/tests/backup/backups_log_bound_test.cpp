// Backups asked at once and back to back keep the write-ahead log within its
// bound: a backup commits nothing to the shop's database, so alone they add
// no frame to the log whatever their requests look like; beside sales a
// backup's copy holds nothing on the log (or, with no frozen view in time,
// holds it only while its copy reads, a restart that is due getting its
// turn between copies). Every backup answered is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "file_size.hpp"
#include "backup_tools.hpp"
#include "sale_create_fixture.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

// The server's environment, set before it starts: a log bound of 1 MiB.
struct SmallLogBound {
  SmallLogBound() { ::setenv("MIREL_TEST_LOG_RESTART_MIB", "1", 1); }
  ~SmallLogBound() { ::unsetenv("MIREL_TEST_LOG_RESTART_MIB"); }
};

struct SmallLogShop : SmallLogBound, CreateShop {};

// The same bound, and one step of the backups held while the file the
// variable names exists (MIREL_TEST_BACKUP_COPY_HOLD: the copy's read, once
// its moment is fixed; MIREL_TEST_BACKUP_WRITE_HOLD: the file's writing,
// after its header).
struct HeldStep : SmallLogBound {
  TempDir holds;
  std::filesystem::path hold = holds.path / "hold";
  const char* variable;
  explicit HeldStep(const char* name) : variable(name) { ::setenv(variable, hold.c_str(), 1); }
  ~HeldStep() { ::unsetenv(variable); }
};
struct HeldStepShop : HeldStep, CreateShop {
  explicit HeldStepShop(const char* name) : HeldStep(name) {}
};

// Clients asking for `each` backups back to back, all at once; keeps the
// names answered and the answers that were no backup.
class BackToBackBackups {
 public:
  BackToBackBackups(TestServer& server, const std::string& token, int clients, int each) {
    (void)server.key();  // read once, before the threads share it
    for (int i = 0; i < clients; ++i)
      threads_.emplace_back([&, token, each] {
        for (int n = 0; n < each; ++n) {
          const TJson made = server.post("/local/backup", TJson::object(), token);
          std::lock_guard lock(mutex_);
          if (made.value("error", TJson("?")) == nullptr) names_.push_back(made.value("fileName", ""));
          else failed_.push_back(made.dump());
        }
      });
  }
  ~BackToBackBackups() { join(); }
  void join() {
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::vector<std::string> names_, failed_;

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// A backup file opens: its header line, then an age file for the
// installation's key whose zip holds a sound "mirel.db" and "database-key".
void expect_whole(TestServer& server, const std::filesystem::path& work, const std::filesystem::path& file) {
  SCOPED_TRACE(file.filename().string());
  const std::string bytes = file_bytes(file);
  ASSERT_EQ(bytes.substr(0, 15), "MIREL-BACKUP/1\n");
  write_bytes(work / "b.age", bytes.substr(15));
  const auto identity = server.config_dir() / "vn.mirel.offline" / "backup-identity.txt";
  ASSERT_EQ(run_command("/usr/bin/age -d -i '" + identity.string() + "' -o '" + (work / "b.zip").string() + "' '" +
                        (work / "b.age").string() + "'"),
            0);
  std::string listed;
  ASSERT_EQ(run_command("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                        "assert z.testzip() is None; print(' '.join(n for n in z.namelist() if not n.startswith('images/')))\" '" +
                            (work / "b.zip").string() + "'",
                        &listed),
            0);
  EXPECT_EQ(listed, "mirel.db database-key\n");
}

TEST(BackupsLogBound, BackupsAtOnceAndBackToBackLeaveTheLogItsRestarts) {
  SKIP_WITHOUT_AGE();
  SmallLogShop shop;
  const auto log = path_with_suffix(shop.server->db_path(), "-wal");
  const std::string product_id = shop.product("Bánh", 100000, 1000);
  const std::string walk_in = shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}});
  BackToBackBackups backups(*shop.server, shop.token(), 3, 4);
  // Each sale appends some tens of frames: with the backups' holds
  // overlapping and never a restart the log would reach tens of times its
  // bound by the last; with its restarts between them it stays within its
  // bound and what a few rounds of sales add.
  std::uintmax_t largest = 0;
  for (int i = 0; i < 120; ++i) {
    shop.created(shop.sale(walk_in, {CreateShop::line(product_id, 1, 5000)}));
    largest = std::max(largest, file_size_or_zero(log));
  }
  backups.join();
  EXPECT_EQ(backups.failed_, std::vector<std::string>());
  EXPECT_LT(largest, std::uintmax_t(16) << 20) << "the log never started over while the backups went on";
  ASSERT_FALSE(backups.names_.empty());
  for (const std::string& name : backups.names_)
    expect_whole(*shop.server, shop.dir.path, shop.server->data_dir() / "mirel-exports" / name);
}

// A backup holds nothing on the log, while its copy reads (it reads the
// database file as of the log's next restart, a frozen view) or while it
// writes its file from the copy: the sales' log starts over beside it as
// beside no backup at all. A backup that kept the log from starting over
// would leave it growing with every sale for the copy's or the file's
// whole length (minutes each on a large shop). The backup is whole when
// let go.
TEST(BackupsLogBound, TheLogStartsOverWhileABackupCopiesOrWritesItsFile) {
  SKIP_WITHOUT_AGE();
  for (const char* step : {"MIREL_TEST_BACKUP_COPY_HOLD", "MIREL_TEST_BACKUP_WRITE_HOLD"}) {
    SCOPED_TRACE(step);
    HeldStepShop shop(step);
    const auto log = path_with_suffix(shop.server->db_path(), "-wal");
    const std::string product_id = shop.product("Bánh", 100000, 1000);
    const std::string walk_in = shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}});
    write_bytes(shop.hold, "");
    TJson made;
    std::thread backup([&] { made = shop.server->post("/local/backup", TJson::object(), shop.token()); });
    const auto reached = path_with_suffix(shop.hold, ".held");
    for (int i = 0; i < 3000 && !std::filesystem::exists(reached); ++i) std::this_thread::sleep_for(10ms);
    const bool held = std::filesystem::exists(reached);
    std::uintmax_t largest = 0;
    for (int i = 0; held && i < 150; ++i) {
      shop.created(shop.sale(walk_in, {CreateShop::line(product_id, 1, 5000)}));
      largest = std::max(largest, file_size_or_zero(log));
    }
    std::filesystem::remove(shop.hold);
    backup.join();
    ASSERT_TRUE(held) << "the backup never reached the held step: " << made.dump();
    ASSERT_EQ(made.value("error", TJson("?")), nullptr) << made.dump();
    // 150 sales without a restart fill the log to some 55 MB (about a
    // hundred frames each); with its restarts it stays within a few times
    // its 1 MiB bound, and under 24 MiB even when a loaded machine makes
    // some fail.
    EXPECT_LT(largest, std::uintmax_t(24) << 20) << "the log never started over while the backup was held";
    expect_whole(*shop.server, shop.dir.path, shop.server->data_dir() / "mirel-exports" / made.value("fileName", ""));
  }
}

// The commits of other connections (the server's) as one connection of the
// test's own sees them: PRAGMA data_version moves with each.
class ServerCommits {
 public:
  explicit ServerCommits(TestServer& server) : db_(open_server_db(server)) {}
  std::int64_t version() { return db_.query_int("PRAGMA data_version").value_or(std::nullopt).value_or(-1); }
  // Waits (a minute at most) until the server has committed nothing for two
  // seconds: its start's duties (planner statistics, the image clean-up's
  // note) are done.
  void wait_until_quiet() {
    std::int64_t seen = version();
    for (int quiet = 0, polls = 0; quiet < 20 && polls < 600; ++polls) {
      std::this_thread::sleep_for(100ms);
      const std::int64_t now = version();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
    }
  }

 private:
  DbConn db_;
};

// Backups alone, of every shape of request, back to back and at once, commit
// nothing: the shop's database sees no commit and its log gains no frame.
// (A backup that wrote to the live database, a note of itself, a clean-up,
// statistics, would grow the log by that much for each one asked, and
// overlapping backups would keep it from starting over.)
TEST(BackupsLogBound, BackupsAloneWriteNothingToTheLog) {
  SKIP_WITHOUT_AGE();
  CreateShop shop;
  const std::string product_id = shop.product("Bánh", 100000, 1000);
  ServerCommits commits(*shop.server);
  commits.wait_until_quiet();
  // A first backup's copy waits for the log's restart, which cuts the log
  // the start left: no commit, though other connections see the log's new
  // header as a change of data_version. The backups after it find the log
  // empty.
  ASSERT_EQ(shop.server->post("/local/backup", TJson::object(), shop.token()).value("error", TJson("?")), nullptr);
  commits.wait_until_quiet();
  const auto log = path_with_suffix(shop.server->db_path(), "-wal");
  const std::uintmax_t log_before = file_size_or_zero(log);
  const std::int64_t version_before = commits.version();

  struct Shape {
    const char* path;
    std::string body;
    const char* type;
  };
  const std::vector<Shape> shapes = {
      {"/local/backup", "{}", "application/json"},
      {"/local/backup", "", "application/json"},
      {"/local/backup", "{\"fileName\": ", "application/json"},
      {"/local/backup", "[1, 2, 3]", "application/json"},
      {"/local/backup?name=x&k=%ZZ", "{}", "application/json"},
      {"/local/backup", std::string(1 << 20, 'x'), "application/octet-stream"},
  };
  std::vector<std::string> names;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.path + std::string(" ") + shape.body.substr(0, 20));
    const TJson made = TestServer::parse(
        shop.server->client().Post(shape.path, shop.server->headers(shop.token()), shape.body, shape.type));
    ASSERT_EQ(made.value("error", TJson("?")), nullptr) << made.dump();
    names.push_back(made.value("fileName", ""));
  }
  {
    BackToBackBackups at_once(*shop.server, shop.token(), 4, 2);
    at_once.join();
    EXPECT_EQ(at_once.failed_, std::vector<std::string>());
    names.insert(names.end(), at_once.names_.begin(), at_once.names_.end());
  }
  EXPECT_EQ(commits.version(), version_before) << "a backup committed to the shop's database";
  EXPECT_LE(file_size_or_zero(log), log_before) << "the log grew with backups alone";
  ASSERT_EQ(names.size(), shapes.size() + 8);
  for (const std::string& name : {names.front(), names.back()})
    expect_whole(*shop.server, shop.dir.path, shop.server->data_dir() / "mirel-exports" / name);
  // The shop still sells after them.
  shop.created(shop.sale(shop.create_contact({{"fullName", "Khách lẻ"}, {"phone", "0912345678"}}),
                         {CreateShop::line(product_id, 1, 5000)}));
}

}  // namespace
}  // namespace mirel::test
