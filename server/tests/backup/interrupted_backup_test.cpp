// A backup killed while its file is written, and what the next start removes:
// only the temporary names of backups, restores and safety copies.
#include <gtest/gtest.h>

#include <signal.h>

#include "backup_tools.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

const std::string kBackupFileHeader = "MIREL-BACKUP/1\n";

std::set<std::string> names_ending(const fs::path& folder, const std::string& end) {
  std::set<std::string> out;
  for (const auto& n : folder_names(folder))
    if (n.ends_with(end)) out.insert(n);
  return out;
}

// Waits for `file` to appear (a hold the server reached); false when the
// server ended first.
bool wait_for(TestServer& server, const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(file)) return true;
    if (server.exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(InterruptedBackup, TheNextStartRemovesOnlyTemporaryNames) {
  TempDir dir;
  const fs::path hold = dir.path / "write-hold";
  write_bytes(hold, "");
  ServerOptions o;
  o.env["MIREL_TEST_BACKUP_WRITE_HOLD"] = hold.string();
  auto server = std::make_unique<TestServer>(dir.path, o);
  ASSERT_TRUE(server->wait_ready()) << server->err();
  TJson made = server->post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const fs::path exports = server->data_dir() / "mirel-exports";
  const fs::path backups = server->data_dir() / "mirel-backups";

  // The backup stops once its file has its first bytes: they are under the
  // partial name, the final name does not exist yet.
  std::thread request([&] { server->post("/local/backup", TJson::object(), made["token"]); });
  ASSERT_TRUE(wait_for(*server, fs::path(hold.string() + ".held"))) << server->err();
  const auto partial = names_ending(exports, ".mirel.partial");
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(file_bytes(exports / *partial.begin()), kBackupFileHeader);
  EXPECT_EQ(names_ending(exports, ".mirel"), std::set<std::string>{});
  EXPECT_EQ(names_ending(exports, ".db").size(), 1u) << "the database copy the file is made from";
  server->stop(SIGKILL);
  request.join();

  // What other interrupted jobs leave, and what no clean-up may touch.
  const std::string hex12 = "0123456789ab", hex16 = "0123456789abcdef", hex32 = hex16 + hex16;
  const std::set<std::string> kept_exports = {
      "mirel-backup-20261219-101010-000000001-" + hex32 + ".mirel",  // a finished backup
      "mirel-backup-x.zip.age", "report.xlsx", "snapshot-x.db", "upload-x.part", "restore-" + hex16 + "0"};
  for (const auto& n : kept_exports)
    if (n.starts_with("restore-")) fs::create_directories(exports / n);  // not a staging name: too long
    else write_bytes(exports / n, "keep");
  write_bytes(exports / ("snapshot-" + hex12 + ".db-journal"), "j");
  write_bytes(exports / ("upload-" + hex16 + ".part"), "upload");
  fs::create_directories(exports / ("restore-" + hex16) / "images");
  write_bytes(exports / ("restore-" + hex16) / "ready.db", "staged");
  // A staging folder that went through its swap holds the replaced data: kept.
  const std::string swapped = "restore-" + std::string(16, 'f');
  fs::create_directories(exports / swapped);
  write_bytes(exports / swapped / "previous.db", "replaced");
  const std::set<std::string> kept_backups = {"truoc-khoi-phuc-20261219-101010-" + hex12 + ".db",
                                              "truoc-reset-20261219-101010-" + hex12 + ".db"};
  fs::create_directories(backups);
  for (const auto& n : kept_backups) write_bytes(backups / n, "keep");
  const std::string half_copies[] = {"partial-truoc-reset-20261219-101011-" + hex12 + ".db",
                                     "partial-truoc-khoi-phuc-20261219-101011-" + hex12 + ".db-journal"};
  for (const auto& n : half_copies) write_bytes(backups / n, "half");

  server = std::make_unique<TestServer>(dir.path);
  ASSERT_TRUE(server->wait_ready()) << server->err();
  std::set<std::string> expected = kept_exports;
  expected.insert(swapped);
  EXPECT_EQ(folder_names(exports), expected);
  for (const auto& n : half_copies) EXPECT_FALSE(fs::exists(backups / n)) << n;
  for (const auto& n : kept_backups) EXPECT_EQ(file_bytes(backups / n), "keep") << n;

  // A backup that runs to its end appears under its name whole, and leaves
  // no temporary file.
  TJson unlocked = server->post("/local/unlock", {{"pin", "1234"}});
  TJson done = server->post("/local/backup", TJson::object(), unlocked["token"]);
  ASSERT_EQ(done["error"], nullptr) << done.dump();
  const std::string name = done["fileName"];
  expected.insert(name);
  EXPECT_EQ(folder_names(exports), expected);
  const std::string bytes = file_bytes(exports / name);
  EXPECT_EQ(bytes.substr(0, kBackupFileHeader.size()), kBackupFileHeader);
  EXPECT_GT(bytes.size(), 4096u);
}

}  // namespace
}  // namespace mirel::test
