// Backups asked at once and back to back keep the write-ahead log within its
// bound while sales go on: each backup holds the log only while it copies
// and writes its file, and a restart that is due gets its turn between
// them. Every backup answered is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "backup_tools.hpp"
#include "sale_create_fixture.hpp"
#include "store/open.hpp"

namespace mirel::test {
namespace {

using namespace std::chrono_literals;

std::uintmax_t size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

// The server's environment, set before it starts: a log bound of 1 MiB.
struct SmallLogBound {
  SmallLogBound() { ::setenv("MIREL_TEST_LOG_RESTART_MIB", "1", 1); }
  ~SmallLogBound() { ::unsetenv("MIREL_TEST_LOG_RESTART_MIB"); }
};

struct SmallLogShop : SmallLogBound, CreateShop {};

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
    largest = std::max(largest, size_or_zero(log));
  }
  backups.join();
  EXPECT_EQ(backups.failed_, std::vector<std::string>());
  EXPECT_LT(largest, std::uintmax_t(16) << 20) << "the log never started over while the backups went on";
  ASSERT_FALSE(backups.names_.empty());
  for (const std::string& name : backups.names_)
    expect_whole(*shop.server, shop.dir.path, shop.server->data_dir() / "mirel-exports" / name);
}

}  // namespace
}  // namespace mirel::test
