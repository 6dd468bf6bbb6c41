// The room a restore is held to: three files of the backup's size (or two
// and the live database's) and 64 MiB, free before the upload comes. The
// front door reads an upload only where that rule fits, and a refusal names
// the megabytes the same rule misses (MIREL_TEST_FREE_ROOM_BYTES caps the
// room the server sees).
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/restore_room.hpp"
#include "backup_routes_fixture.hpp"

namespace mirel::test {
namespace {

constexpr std::uint64_t kMiB64 = 64ull << 20;

std::string room_message(std::uint64_t needed, std::uint64_t free) {
  auto checked = check_restore_room(needed, free);
  return checked ? std::string() : checked.error().message();
}

// The rule and its inverse agree to the byte, and a refusal rounds the
// missing bytes up to whole megabytes of 1,000,000.
TEST(RestoreRoomRule, TheReadRoomIsTheRulesInverseAndTheRefusalNamesWholeMegabytes) {
  struct Case {
    std::uint64_t upload, live_db;
  };
  for (const Case c : {Case{1, 0}, Case{97'900'000, 5'000'000}, Case{176'700'000, 400'000'000},
                       Case{3'000'001, 3'000'001}, Case{1ull << 36, 1ull << 20}}) {
    const std::uint64_t rule = restore_room_before_upload(c.upload, c.live_db);
    EXPECT_EQ(rule, std::max(3 * c.upload, 2 * c.upload + c.live_db) + kMiB64) << c.upload;
    EXPECT_EQ(largest_received_upload(rule, c.live_db), c.upload) << c.upload << " " << c.live_db;
    EXPECT_EQ(largest_received_upload(rule - 1, c.live_db), c.upload - 1) << c.upload << " " << c.live_db;
  }
  EXPECT_EQ(largest_received_upload(kMiB64, 0), 0u);
  const std::string prefix = "Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng ";
  EXPECT_EQ(room_message(5'000'000, 5'000'000), "");
  EXPECT_EQ(room_message(5'000'001, 5'000'000), prefix + "1 MB");
  EXPECT_EQ(room_message(6'000'000, 5'000'000), prefix + "1 MB");
  EXPECT_EQ(room_message(6'000'001, 5'000'000), prefix + "2 MB");
  // A backup beside a larger shop: the refusal names the megabytes the rule
  // misses, the live database counted beside the backup.
  EXPECT_EQ(room_message(restore_room_before_upload(176'700'000, 192'000'000), 299'500'000), prefix + "314 MB");
}

// A shop with 2 MB of images in its backup, restored by a server that sees
// no more room than the rule asks for, and by one that sees 4.5 MB less.
class RestoreRoomRoute : public BackupRoutes {
 protected:
  // Starts the server again on the same data with the room capped at
  // `room`, unlocked with the shop's PIN.
  void restart_with_room(std::uint64_t room) {
    server.reset();
    ServerOptions o;
    o.env = {{"MIREL_TEST_FREE_ROOM_BYTES", std::to_string(room)}, {"MIREL_TEST_UNLOCK_LOCKOUT_MS", "300"}};
    server = std::make_unique<TestServer>(dir.path, o);
    ASSERT_TRUE(server->wait_ready()) << server->err();
    ASSERT_EQ(unlock("1234"), shop_id);
  }
  // The rule for `backup` beside the live database as it is now.
  std::uint64_t rule_for(const std::string& backup) const {
    return restore_room_before_upload(backup.size(), fs::file_size(server->db_path()));
  }
};

TEST_F(RestoreRoomRoute, ARestoreTheRuleFitsIsMadeAndOneShortIsRefusedByTheMegabytesMissing) {
  const std::string pixels = noise(2'000'000);
  write_bytes(images() / "big.png", pixels);
  const std::string backup = make_backup();
  ASSERT_GT(backup.size(), 2'000'000u);
  fs::remove(images() / "big.png");
  write_bytes(images() / "after.png", "later");

  // 4.5 MB short of the rule: refused from the head, before a byte of the
  // body is read, 5 MB named, nothing written.
  restart_with_room(rule_for(backup) - 4'500'000);
  const std::set<std::string> before = folder_names(exports());
  const std::string reply = reply_to_cut_upload(server->port(), restore_head(backup.size()), "");
  const auto body_at = reply.find("\r\n\r\n");
  ASSERT_NE(body_at, std::string::npos) << reply;
  EXPECT_EQ(TJson::parse(reply.substr(body_at + 4), nullptr, false),
            refusal("Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng 5 MB"))
      << "the rule: " << rule_for(backup) << "\n" << reply;
  EXPECT_EQ(folder_names(exports()), before);
  EXPECT_EQ(safety_snapshots(), std::set<std::string>{});
  EXPECT_TRUE(live(token));
  EXPECT_TRUE(fs::exists(images() / "after.png"));

  // The room the rule asks for (and a few pages, should the live database
  // grow by them before the upload's head is read): restored.
  restart_with_room(rule_for(backup) + 64 * 1024);
  EXPECT_EQ(restore(backup), TJson({{"error", nullptr}}));
  EXPECT_EQ(unlock("1234"), shop_id);
  EXPECT_EQ(file_bytes(images() / "big.png"), pixels);
  EXPECT_FALSE(fs::exists(images() / "after.png"));
  EXPECT_EQ(staging_folders(), std::set<std::string>{});
}

}  // namespace
}  // namespace mirel::test
