// The ZIP64 road of backups and restores, on small files: the bound from
// which a size or an offset takes its ZIP64 field lowered (a test build's
// MIREL_TEST_ZIP64_BOUND, set_zip64_bound_for_test), and the room on the disk
// a restore sees capped (MIREL_TEST_FREE_ROOM_BYTES).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "backup/restore_swap.hpp"
#include "backup_routes_fixture.hpp"

namespace mirel::test {
namespace {

constexpr std::uint64_t kNoZip64 = 0xFFFFFFFF;

bool has(const std::string& bytes, std::string_view part) { return bytes.find(part) != std::string::npos; }
std::uint16_t u16_at(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

// Python's zipfile lists and tests the archive at `zip` (its checksums
// read through the local headers); gives the listing, empty on a failure.
std::string python_zip_listing(const fs::path& zip) {
  std::string listing;
  if (run_command("/usr/bin/python3 -m zipfile -t '" + zip.string() + "' >/dev/null 2>&1") != 0) return {};
  if (run_command("/usr/bin/python3 -m zipfile -l '" + zip.string() + "'", &listing) != 0) return {};
  return listing;
}

// With the bound at its true value an archive of small entries has no ZIP64
// field; lowered, each entry and offset at or past it takes its field, and
// both Python's zipfile and the restore's reader read the archive back.
TEST(Zip64Writer, FieldsOnlyWhereAValueNeedsThem) {
  const std::vector<ArchiveEntry> entries = {{"a", "short", true}, {"images/b", noise(5000), false}};
  struct Case {
    std::uint64_t bound;
    bool large_b, zip64_end;
  };
  for (const Case c : {Case{kNoZip64, false, false}, Case{4096, true, true}, Case{1, true, true}}) {
    set_zip64_bound_for_test(c.bound);
    const std::string zip = make_zip(entries);
    set_zip64_bound_for_test(kNoZip64);
    const std::size_t b_at = zip.find(std::string("PK\x03\x04", 4), 4);
    ASSERT_NE(b_at, std::string::npos);
    EXPECT_EQ(u16_at(zip, b_at + 4), c.large_b ? 45 : 10) << c.bound;  // version to extract
    EXPECT_EQ(u16_at(zip, b_at + 28), c.large_b ? 20 : 0) << c.bound;  // extra field length
    EXPECT_EQ(u16_at(zip, 28), c.bound == 1 ? 20 : 0) << "the 5-byte entry: " << c.bound;
    EXPECT_EQ(has(zip, std::string("PK\x06\x06", 4)), c.zip64_end) << c.bound;
    EXPECT_EQ(has(zip, std::string("PK\x06\x07", 4)), c.zip64_end) << c.bound;
    // The end record last, its counts the entries' or ZIP64's mark.
    ASSERT_EQ(zip.substr(zip.size() - 22, 4), std::string("PK\x05\x06", 4)) << c.bound;
    EXPECT_EQ(u16_at(zip, zip.size() - 12), c.zip64_end ? 0xFFFF : 2) << c.bound;
    for (const auto& e : entries) EXPECT_EQ(entry_of(zip, e.name), e.data) << c.bound << " " << e.name;
    if (have_tool("/usr/bin/python3")) {
      TempDir dir;
      write_bytes(dir.path / "z.zip", zip);
      const std::string listing = python_zip_listing(dir.path / "z.zip");
      EXPECT_TRUE(has(listing, "images/b") && has(listing, "5000")) << c.bound << ": " << listing;
    }
  }
}

const std::regex kNoRoom(R"(Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng [1-9]\d* MB)");

class BackupZip64 : public BackupRoutes {
 protected:
  // ZIP64 from 4 KiB on; 512 MiB of room, which a small shop's restore fits.
  void SetUp() override {
    start({{"MIREL_TEST_ZIP64_BOUND", "4096"}, {"MIREL_TEST_FREE_ROOM_BYTES", std::to_string(512u << 20)}});
  }
  TJson change_pin(const std::string& from, const std::string& to) {
    return server->post("/local/changePin", {{"currentPin", from}, {"newPin", to}}, token);
  }
  // The exports folder holds the backups alone: no upload, copy or staging.
  void expect_nothing_left(const std::string& what) {
    EXPECT_EQ(staging_folders(), std::set<std::string>{}) << what;
    EXPECT_FALSE(fs::exists(restore_marker_path(server->db_path()))) << what;
    EXPECT_EQ(safety_snapshots(), std::set<std::string>{}) << what;
  }
};

TEST_F(BackupZip64, BackupOpensWithAgeAndZipfileAndRestores) {
  SKIP_WITHOUT_AGE();
  const std::string big = noise(300000), small = "PNG";
  write_bytes(images() / "big.png", big);
  write_bytes(images() / "small.png", small);
  const std::string backup = make_backup();
  write_bytes(dir.path / "b.age", backup.substr(kBackupHeaderLine.size()));
  ASSERT_EQ(run_command("/usr/bin/age -d -i '" + identity_file().string() + "' -o '" + (dir.path / "b.zip").string() +
                        "' '" + (dir.path / "b.age").string() + "'"),
            0);
  const std::string archive = file_bytes(dir.path / "b.zip");
  EXPECT_TRUE(has(archive, std::string("PK\x06\x06", 4)) && has(archive, std::string("PK\x06\x07", 4)));
  const std::string listing = python_zip_listing(dir.path / "b.zip");
  for (const char* name : {"mirel.db", "images/big.png", "images/small.png", "database-key"})
    EXPECT_TRUE(has(listing, name)) << name << " in " << listing;

  ASSERT_EQ(change_pin("1234", "5678")["error"], nullptr);
  fs::remove(images() / "big.png");
  write_bytes(images() / "after.png", "later");
  ASSERT_EQ(restore(backup, "5678"), TJson({{"error", nullptr}}));
  EXPECT_EQ(unlock("1234"), shop_id) << "the backup's PIN";
  EXPECT_EQ(folder_names(images()), (std::set<std::string>{"big.png", "small.png"}));
  EXPECT_EQ(file_bytes(images() / "big.png"), big);
  EXPECT_EQ(staging_folders(), std::set<std::string>{});
  EXPECT_EQ(safety_snapshots().size(), 1u);
}

// Each refusal leaves the shop as it was (its PIN, its images) and nothing
// of the restore on the disk.
TEST_F(BackupZip64, RefusalsLeaveNothingBehind) {
  write_bytes(images() / "big.png", noise(300000));
  const std::string backup = make_backup();
  std::string damaged = backup;
  damaged[damaged.size() / 2] ^= 1;  // a chunk in the middle
  const std::string db = entry_of(archive_of(backup), "mirel.db");
  std::string beyond_room = make_zip({{"mirel.db", db}, {"other", "x"}});
  declare_size(beyond_room, "other", 0xFFFFFFF0u);
  ASSERT_EQ(change_pin("1234", "5678")["error"], nullptr);
  write_bytes(images() / "after.png", "later");
  ASSERT_EQ(unlock("5678"), shop_id);
  struct Case {
    std::string name, body, pin;
    std::string message;  // a pattern
  };
  const Case cases[] = {
      {"damaged chunk in the middle", damaged, "5678", "File sao lưu bị hỏng hoặc đã bị thay đổi"},
      {"wrong PIN", backup, "1234", "Mã PIN không đúng"},
      {"declared sizes beyond the room", beyond_room, "5678", "Không đủ dung lượng ổ đĩa.*"},
  };
  for (const auto& c : cases) {
    TJson r = restore(c.body, c.pin);
    EXPECT_EQ(r["error"], "ERROR") << c.name;
    EXPECT_TRUE(std::regex_match(r["ms"].get<std::string>(), std::regex(c.message))) << c.name << ": " << r.dump();
    if (c.name == "declared sizes beyond the room") {
      EXPECT_TRUE(std::regex_match(r["ms"].get<std::string>(), kNoRoom)) << r.dump();
    }
    expect_nothing_left(c.name);
  }
  const std::string cut = reply_to_cut_upload(server->port(), restore_head(backup.size(), "5678"),
                                              backup.substr(0, backup.size() / 2));
  EXPECT_FALSE(cut.starts_with("HTTP/1.1 200")) << cut;
  expect_nothing_left("cut upload");
  EXPECT_TRUE(live(token));
  EXPECT_EQ(unlock("5678"), shop_id);
  EXPECT_TRUE(fs::exists(images() / "after.png"));
}

// A disk without room for the restore refuses it before a byte is written,
// naming the room missing.
class BackupWithoutRoom : public BackupRoutes {
 protected:
  void SetUp() override { start({{"MIREL_TEST_FREE_ROOM_BYTES", std::to_string(1u << 20)}}); }
};

TEST_F(BackupWithoutRoom, RestoreIsRefusedAtOnce) {
  const std::string backup = make_backup();
  const std::set<std::string> before = folder_names(exports());
  TJson r = restore(backup);
  EXPECT_EQ(r["error"], "ERROR");
  EXPECT_TRUE(std::regex_match(r["ms"].get<std::string>(), kNoRoom)) << r.dump();
  EXPECT_EQ(folder_names(exports()), before);
  EXPECT_EQ(safety_snapshots(), std::set<std::string>{});
  EXPECT_TRUE(live(token));
}

}  // namespace
}  // namespace mirel::test
