// Start-up duties: the automatic backup with its rotation, and the clean-up
// of stored images that no record mentions any more.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>

#include "db_fixture.hpp"
#include "lib/duties.hpp"
#include "state_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p, fs::file_time_type::duration age) {
  std::ofstream(p) << "x";
  fs::last_write_time(p, fs::file_time_type::clock::now() - age);
}

class Duties : public StateTest {
 protected:
  void SetUp() override {
    // A store without a shop is never copied: the store holds one.
    open_state(
        "CREATE TABLE Notes (id TEXT PRIMARY KEY, body TEXT); INSERT INTO Notes VALUES ('n', 'x');"
        "CREATE TABLE Shops (shopId TEXT PRIMARY KEY); INSERT INTO Shops VALUES ('s')");
  }
};

TEST_F(Duties, FirstBackupCreatesTheFolderAndAnEncryptedCopy) {
  auto outcome = auto_backup_job(state);
  ASSERT_TRUE(outcome) << outcome.error();
  ASSERT_TRUE(*outcome);
  const fs::path copy = **outcome;
  EXPECT_EQ(copy.parent_path(), backups());
  const std::string name = copy.filename().string();
  // auto-YYYYmmdd-HHMMSS-nnnnnnnnn.db
  ASSERT_EQ(name.size(), std::string("auto-20250101-000000-000000000.db").size()) << name;
  EXPECT_TRUE(name.starts_with("auto-") && name.ends_with(".db")) << name;
  EXPECT_EQ(name[13], '-');
  EXPECT_EQ(name[20], '-');

  auto reopened = open_encrypted(copy, key);
  ASSERT_TRUE(reopened) << reopened.error().text();
  EXPECT_EQ(reopened->query_text("SELECT body FROM Notes WHERE id = 'n'").value(), std::optional<std::string>("x"));
  EXPECT_FALSE(open_encrypted(copy, random_hex_key())) << "the copy carries the live key";
}

TEST_F(Duties, RotationKeepsTheSevenGreatestAutoNames) {
  fs::create_directories(backups());
  std::set<std::string> dated;
  for (int i = 1; i <= 8; ++i) {
    std::string name = "auto-2020010" + std::to_string(i) + "-000000-000000000.db";
    std::ofstream(backups() / name) << "old";
    dated.insert(name);
  }
  std::ofstream(backups() / "auto-foreign") << "kept";            // sorts after every dated copy
  std::ofstream(backups() / "truoc-khi-khoi-phuc.db") << "snap";  // not an automatic copy

  auto outcome = auto_backup_job(state);
  ASSERT_TRUE(outcome && *outcome);
  auto names = folder_names(backups());
  std::set<std::string> expected = {"auto-foreign", "truoc-khi-khoi-phuc.db", (*outcome)->filename().string()};
  // Seven "auto-" entries remain: the foreign one, the new copy and the five
  // newest of the eight dated ones.
  for (auto it = std::next(dated.begin(), 3); it != dated.end(); ++it) expected.insert(*it);
  EXPECT_EQ(names, expected);
}

TEST_F(Duties, FailedCopyLeavesOldCopiesAlone) {
  fs::create_directories(backups());
  for (int i = 1; i <= 9; ++i) std::ofstream(backups() / ("auto-2020010" + std::to_string(i) + "-0.db")) << "old";
  state->db_key = SecretText("not-a-key");
  auto outcome = auto_backup_job(state);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.error().empty());
  EXPECT_EQ(folder_names(backups()).size(), 9u);

  state->db_path.reset();
  auto none = auto_backup_job(state);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// 32 hex digits from a seed letter, so the names read well in the test.
std::string hex_name(char c, std::string_view ext = "jpg") { return std::string(32, c) + "." + std::string(ext); }

TEST_F(Duties, CleanupDeletesOnlyOldUnreferencedWellFormedImages) {
  fs::create_directories(state->images_dir);
  const std::string a = hex_name('a'), b = hex_name('b', "png"), c = hex_name('c', "webp"), d = hex_name('d'),
                    e = hex_name('e'), f = hex_name('f'), g = hex_name('1'), h = hex_name('2'), i = hex_name('3'),
                    q = hex_name('4', "gif"), l = hex_name('5'), t = hex_name('6'), u = hex_name('7');
  const std::string upper_f = std::string(32, 'F') + ".jpg";
  auto& db = state->db;
  // Only columns named for pictures (and descriptions) are read: a link in a
  // note does not keep its image.
  ASSERT_TRUE(db.exec("CREATE TABLE Products (id TEXT, images TEXT, description TEXT, note TEXT)"));
  ASSERT_TRUE(db.exec("CREATE TABLE IF NOT EXISTS LocalKV (key TEXT PRIMARY KEY, value TEXT)"));
  // A quote in both names: identifiers read from the file must be escaped.
  ASSERT_TRUE(db.exec("CREATE TABLE \"we\"\"ird\" (\"image\"\"s\" TEXT)"));
  auto put = [&](std::string_view sql, std::string_view value) {
    auto st = db.prepare_uncached(sql);
    ASSERT_TRUE(st);
    st->bind(1, value);
    ASSERT_TRUE(st->run());
  };
  put("INSERT INTO Products (id, images) VALUES ('p1', ?)",
      "[\"http://127.0.0.1:5328/media/" + a + "\",\"http://127.0.0.1:5328/media/" + b + "\"]");
  put("INSERT INTO Products (id, description) VALUES ('p2', ?)", "xem /media/" + c + "?k=1 và /media/" + d + ".bak");
  put("INSERT INTO Products (id, description) VALUES ('p3', ?)", "/MEDIA/" + e + " /media/" + upper_f);
  put("INSERT INTO Products (id, note) VALUES ('p4', ?)", "/media/" + f);
  put("INSERT INTO \"we\"\"ird\" VALUES (?)", "/media/" + q);
  // A list field's elements live in a table of its own named for the field,
  // a tree field's leaves in Attrs: both keep their images.
  ASSERT_TRUE(db.exec("CREATE TABLE Products_images (_id TEXT, _pos INTEGER, value TEXT)"));
  ASSERT_TRUE(db.exec("CREATE TABLE Attrs (tbl TEXT, id TEXT, col TEXT, path TEXT, kind INTEGER, value)"));
  put("INSERT INTO Products_images VALUES ('p1', 0, ?)", "http://127.0.0.1:5328/media/" + l);
  put("INSERT INTO Attrs VALUES ('SellOrders', 'o1', 'noteImages', '[0].url', 3, ?)", "/media/" + t);
  put("INSERT INTO Attrs VALUES ('SellOrders', 'o1', 'note', '', 3, ?)", "/media/" + u);

  for (const auto& n : {a, b, c, d, e, f, g, q, l, t, u}) touch(state->images_dir / n, 25h);
  touch(state->images_dir / h, 23h);
  touch(state->images_dir / i, -1h);  // written "in the future"
  const std::string not_images[] = {"notes.txt", std::string(31, 'a') + ".jpg", std::string(32, 'a') + ".JPG"};
  for (const auto& n : not_images) touch(state->images_dir / n, 48h);

  ::testing::internal::CaptureStdout();
  media_cleanup_job(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Đã dọn 5 ảnh không còn dùng\n");

  std::set<std::string> expected = {a, b, c, q, h, i, l, t};
  for (const auto& n : not_images) expected.insert(n);
  EXPECT_EQ(folder_names(state->images_dir), expected);

  // At most once a day: a second start the same day leaves a new leftover;
  // a day after the noted run it goes.
  touch(state->images_dir / g, 25h);
  ::testing::internal::CaptureStdout();
  media_cleanup_job(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(fs::exists(state->images_dir / g));
  const auto noted = db.query_text("SELECT value FROM LocalKV WHERE key = 'mediaCleanupAt'");
  ASSERT_TRUE(noted && *noted);
  put("UPDATE LocalKV SET value = ? WHERE key = 'mediaCleanupAt'", std::to_string(std::stoll(**noted) - 86400000));
  ::testing::internal::CaptureStdout();
  media_cleanup_job(state);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Đã dọn 1 ảnh không còn dùng\n");
  EXPECT_FALSE(fs::exists(state->images_dir / g));
}

TEST_F(Duties, CleanupWithoutFolderOrWithADatabaseErrorDeletesNothing) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  media_cleanup_job(state);  // no images folder yet
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

  fs::create_directories(state->images_dir);
  touch(state->images_dir / hex_name('a'), 48h);
  // Reading the table's column is refused, so its references cannot be known.
  ASSERT_TRUE(state->db.exec("CREATE TABLE Pictures (image TEXT)"));
  sqlite3_set_authorizer(
      state->db.raw(),
      [](void*, int action, const char* table, const char*, const char*, const char*) {
        return action == SQLITE_READ && table && std::string_view(table) == "Pictures" ? SQLITE_DENY : SQLITE_OK;
      },
      nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  media_cleanup_job(state);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  sqlite3_set_authorizer(state->db.raw(), nullptr, nullptr);
  EXPECT_TRUE(err.starts_with("Dọn ảnh lỗi: ")) << err;
  EXPECT_TRUE(fs::exists(state->images_dir / hex_name('a')));
}

}  // namespace

// On the store's own schema: the pictures a record keeps in its list
// fields (a product's images, a sale's note images) and the shop's avatar
// keep their files; a link in a sale's plain note does not.
TEST(MediaCleanup, KeepsTheImagesOfEveryPictureFieldOfTheSchema) {
  TempDir dir;
  auto state = std::make_shared<AppState>();
  state->db_path = dir.path / "mirel.db";
  state->images_dir = dir.path / "mirel-images";
  state->db = open_synced_copy(*state->db_path);
  ASSERT_TRUE(state->db.is_open());
  state->db_key = SecretText(db_template().key);
  const std::string kept[] = {hex_name('a'), hex_name('b', "png"), hex_name('c'), hex_name('d')};
  const std::string gone = hex_name('e');
  auto link = [](const std::string& name) { return "http://127.0.0.1:5328/media/" + name; };
  ASSERT_TRUE(insert_row(state->db, "Shops", {{"id", "s1"}, {"avatar", link(kept[0])}}));
  ASSERT_TRUE(insert_row(state->db, "Products",
                         {{"id", "p1"}, {"shopId", "s1"}, {"images", Json::array({link(kept[1]), link(kept[2])})}}));
  ASSERT_TRUE(insert_row(state->db, "SellOrders",
                         {{"id", "o1"}, {"shopId", "s1"}, {"noteImages", Json::array({link(kept[3])})},
                          {"note", link(gone)}}));
  fs::create_directories(state->images_dir);
  for (const auto& n : kept) touch(state->images_dir / n, 25h);
  touch(state->images_dir / gone, 25h);

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  media_cleanup_job(state);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Đã dọn 1 ảnh không còn dùng\n");
  EXPECT_EQ(folder_names(state->images_dir), std::set<std::string>(std::begin(kept), std::end(kept)));
}

