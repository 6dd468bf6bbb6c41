// What a swap leaves on the disk, through the real server: the restore
// marker as a power cut may leave it, read at the next start for what the
// files show, and the database's mode after each kind of swap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <string>

#include "backup_tools.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

const std::string kPlantedStaging = "restore-00112233aabbccdd";
const std::string kInvalidMarkerAnswer =
    "Không mở được dữ liệu: Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ liệu và liên hệ hỗ trợ.";

unsigned file_mode(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A shop set up on a server in `root` (PIN 1234, the image old.png), the
// server stopped again; gives the shop's id.
std::string set_up_shop_and_stop(const fs::path& root) {
  TestServer server(root);
  EXPECT_TRUE(server.wait_ready()) << server.err();
  TJson made = server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
  EXPECT_EQ(made["error"], nullptr) << made.dump();
  write_bytes(server.data_dir() / "mirel-images" / "old.png", "old");
  return made.value("shopId", "");
}

struct PlantedMarker {
  std::string name;
  std::optional<std::string> marker;  // none: only a stopped write's temporary file
  bool staging_holds_previous = false;
  bool opens = true;
};

// The marker planted beside the stopped server's database, then a start:
// a marker a cut can leave opens the old shop whole and its leftovers go;
// any other marker, or a cut one beside a staging folder that shows a move,
// keeps the refusal and leaves every file as it was.
TEST(SwapStart, AMarkerIsReadForWhatTheFilesShow) {
  TempDir dir;
  const std::string shop = set_up_shop_and_stop(dir.path);
  const fs::path data = dir.path / "data";
  const fs::path db = data / "mirel.db", marker = data / "mirel.db.restore-pending";
  const fs::path temporary = data / "mirel.db.restore-pending.tmp-12345";
  const fs::path staging = data / "mirel-exports" / kPlantedStaging;
  const std::string zeros(24, '\0');
  const PlantedMarker cases[] = {
      {"empty", ""},
      {"zeros", zeros},
      {"part of the name", "restore-00112233"},
      {"part of the prefix", "rest"},
      {"part of the name, then zeros", "restore-0011" + zeros.substr(12)},
      {"no marker, a stopped write's temporary file", std::nullopt},
      {"whole name and a line end", kPlantedStaging + "\n", false, false},
      {"not a name", "hello", false, false},
      {"zeros, then a name's part", zeros.substr(20) + "restore-", false, false},
      {"longer than a name, zeros", zeros + '\0', false, false},
      {"a cut name beside replaced data", "restore-0011", true, false},
  };
  for (const PlantedMarker& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(staging / "images");
    write_bytes(staging / "ready.db", "staged");
    if (c.staging_holds_previous) write_bytes(staging / "previous.db", "replaced");
    if (c.marker) write_bytes(marker, *c.marker);
    write_bytes(temporary, kPlantedStaging.substr(0, 10));
    const std::string db_before = file_bytes(db);
    {
      TestServer server(dir.path);
      ASSERT_TRUE(server.wait_ready()) << server.err();
      if (c.opens) {
        EXPECT_EQ(server.get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", true}, {"hasPin", true}}));
        TJson unlocked = server.post("/local/unlock", {{"pin", "1234"}});
        EXPECT_EQ(unlocked.value("shopId", ""), shop) << unlocked.dump();
        EXPECT_TRUE(server.get("/shop/active", unlocked.value("token", ""))["error"].is_null());
        EXPECT_EQ(file_bytes(data / "mirel-images" / "old.png"), "old");
        EXPECT_FALSE(fs::exists(marker));
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_FALSE(fs::exists(temporary));
      } else {
        EXPECT_EQ(server.get("/local/status"), refusal(kInvalidMarkerAnswer));
        EXPECT_EQ(server.post("/local/unlock", {{"pin", "1234"}}), refusal(kInvalidMarkerAnswer));
        EXPECT_EQ(file_bytes(marker), *c.marker);
        EXPECT_EQ(file_bytes(db), db_before);
        EXPECT_EQ(file_bytes(staging / "ready.db"), "staged");
        EXPECT_EQ(file_bytes(data / "mirel-images" / "old.png"), "old");
      }
    }
    std::error_code ignored;
    fs::remove(marker, ignored);
    fs::remove(temporary, ignored);
    fs::remove_all(staging, ignored);
  }
}

// Under an open umask the database and its log files are 0600 after each
// swap, not only after the next start: a reset, its undo, and a restore.
TEST(SwapFiles, TheDatabaseStaysPrivateAfterEachSwap) {
  struct OpenUmask {
    mode_t before = ::umask(022);  // the server's process inherits it
    ~OpenUmask() { ::umask(before); }
  } open_umask;
  TempDir dir;
  TestServer server(dir.path);
  ASSERT_TRUE(server.wait_ready()) << server.err();
  const fs::path data = server.data_dir();
  auto expect_private = [&](const std::string& swap) {
    EXPECT_EQ(file_mode(data / "mirel.db"), 0600u) << swap;
    for (const char* log : {"mirel.db-wal", "mirel.db-shm"}) {
      if (fs::exists(data / log)) {
        EXPECT_EQ(file_mode(data / log), 0600u) << swap << " " << log;
      }
    }
  };
  TJson made = server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  TJson backup = server.post("/local/backup", TJson::object(), made["token"]);
  ASSERT_EQ(backup["error"], nullptr) << backup.dump();
  const std::string backup_file = file_bytes(data / "mirel-exports" / backup["fileName"].get<std::string>());

  ASSERT_EQ(server.post("/local/reset", TJson::object()), TJson({{"error", nullptr}}));
  expect_private("reset");
  made = server.post("/local/setup", {{"shopName", "Mới"}, {"pin", "5678"}});
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  ASSERT_EQ(server.post("/local/restoreResetSnapshot", {{"pin", "1234"}}, made["token"]), TJson({{"error", nullptr}}));
  expect_private("undo of the reset");

  TJson unlocked = server.post("/local/unlock", {{"pin", "1234"}});
  ASSERT_EQ(unlocked["error"], nullptr) << unlocked.dump();
  auto headers = server.headers(unlocked["token"]);
  headers.emplace("pin", "1234");
  auto restored = server.client().Post("/local/restore", headers, backup_file, "application/octet-stream");
  ASSERT_EQ(TestServer::parse(restored), TJson({{"error", nullptr}}));
  expect_private("restore");
}

}  // namespace
}  // namespace mirel::test
