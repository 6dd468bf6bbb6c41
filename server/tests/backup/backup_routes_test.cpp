// Backup, restore, reset and undo through HTTP, with Debian's age on the
// other side.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "backup_routes_fixture.hpp"

namespace mirel::test {
namespace {

// Follows one real backup all the way round: made, downloaded, opened by age, read by Python and
// sqlcipher, then restored. The same zip is then encrypted anew by age itself, which shows that
// the server also accepts files it did not write.
TEST_F(BackupRoutes, BackupOpensWithAgeAndRestores) {
  SKIP_WITHOUT_AGE();
  write_bytes(images() / "0123456789abcdef0123456789abcdef.png", "PNGDATA");
  // A subfolder among the images must not become an entry; the exact listing compared further down
  // has no line for it.
  fs::create_directories(images() / "sub");
  auto h = server->headers(token);
  // The link in the reply is built from the Host the request names, so this value has to come back
  // in it.
  h.emplace("Host", "192.168.1.20:5328");
  TJson made = TestServer::parse(server->client().Post("/local/backup", h, "", "application/json"));
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  const std::string name = made["fileName"];
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(mirel-backup-\d{8}-\d{6}-\d{9}-[0-9a-f]{32}\.mirel)"))) << name;
  EXPECT_EQ(made["link"], "http://192.168.1.20:5328/local/files/" + name + "?k=" + server->key());
  // No header is passed here: the key in the query is enough for a download, as when the link is
  // opened in a browser.
  auto download = server->client().Get("/local/files/" + name + "?k=" + server->key());
  ASSERT_TRUE(download && download->status == 200);
  EXPECT_EQ(download->get_header_value("content-disposition"), "attachment; filename=\"" + name + "\"");
  EXPECT_EQ(download->get_header_value("content-type"), "application/octet-stream");
  const std::string backup = download->body;
  // Fatal on a mismatch, since the next step cuts exactly these 15 bytes off: age does not know
  // the line and would refuse the file with it.
  ASSERT_EQ(backup.substr(0, 15), kBackupHeaderLine);
  EXPECT_EQ(staging_folders(), std::set<std::string>{});

  // age opens it; the zip has the three parts in order; the database opens with the key inside.
  write_bytes(dir.path / "b.age", backup.substr(15));
  ASSERT_EQ(run_command("/usr/bin/age -d -i '" + identity_file().string() + "' -o '" + (dir.path / "b.zip").string() +
                        "' '" + (dir.path / "b.age").string() + "'"),
            0);
  std::string listing;
  // Prints the entries in the order of the central directory. In zipfile's numbers 8 is deflated
  // and 0 is stored, so the image is expected uncompressed and the other two compressed.
  write_bytes(dir.path / "list.py",
              "import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type)\n");
  ASSERT_EQ(run_command("/usr/bin/python3 '" + (dir.path / "list.py").string() + "' '" + (dir.path / "b.zip").string() + "'",
                        &listing),
            0);
  EXPECT_EQ(listing, "mirel.db 8\nimages/0123456789abcdef0123456789abcdef.png 0\ndatabase-key 8\n");
  const std::string archive = file_bytes(dir.path / "b.zip");
  const std::string key = entry_of(archive, "database-key");
  ASSERT_EQ(key.size(), 64u);
  // sqlcipher is optional: without it this check alone is left out and the restore below still
  // runs.
  if (have_tool("/usr/bin/sqlcipher")) {
    write_bytes(dir.path / "copy.db", entry_of(archive, "mirel.db"));
    std::string shop;
    ASSERT_EQ(run_command("/usr/bin/sqlcipher '" + (dir.path / "copy.db").string() + "' \"PRAGMA key=\\\"x'" + key +
                          "'\\\";\" \"SELECT value FROM LocalKV WHERE key='shopId';\" | tail -1", &shop),
              0);
    EXPECT_EQ(shop, shop_id + "\n");
  }

  // Restore it over changed data: the image comes back and old sessions end.
  fs::remove(images() / "0123456789abcdef0123456789abcdef.png");
  ASSERT_EQ(restore(backup), TJson({{"error", nullptr}}));
  EXPECT_FALSE(live(token));
  EXPECT_EQ(file_bytes(images() / "0123456789abcdef0123456789abcdef.png"), "PNGDATA");
  // Needed for more than the check: unlock stores the new session in `token`, which the next
  // restore sends.
  EXPECT_EQ(unlock("1234"), shop_id);
  EXPECT_TRUE(live(token));
  EXPECT_EQ(staging_folders(), std::set<std::string>{});
  EXPECT_EQ(safety_snapshots().size(), 1u);

  // Files age made: to the backup key's recipient, and with a passphrase.
  std::string recipient;
  ASSERT_EQ(run_command("/usr/bin/age-keygen -y '" + identity_file().string() + "'", &recipient), 0);
  // age-keygen ends the recipient with a newline, which substr drops; left in, it would split the
  // shell command in two.
  ASSERT_EQ(run_command("/usr/bin/age -r " + recipient.substr(0, recipient.size() - 1) + " -o '" +
                        (dir.path / "r.age").string() + "' '" + (dir.path / "b.zip").string() + "'"),
            0);
  // A file to the server's own key needs the header line in front; the passphrase file below is
  // sent as age wrote it.
  EXPECT_EQ(restore(kBackupHeaderLine + file_bytes(dir.path / "r.age")), TJson({{"error", nullptr}}));
  EXPECT_EQ(unlock("1234"), shop_id);
  ASSERT_EQ(age_encrypt_with_passphrase(dir.path / "b.zip", dir.path / "p.age", "pw"), 0);
  const std::string pass_file = file_bytes(dir.path / "p.age");
  EXPECT_EQ(restore(pass_file), refusal("Hãy nhập mật khẩu của bản sao lưu"));
  // The password travels as the hex of its bytes: 7878 is "xx", a wrong one, and 7077 is "pw", the
  // one the file was made with. The refusals leave the session alive, so the same token serves the
  // third try.
  EXPECT_EQ(restore(pass_file, "1234", "7878"), refusal("Mật khẩu sao lưu không đúng hoặc file sao lưu bị hỏng"));
  EXPECT_EQ(restore(pass_file, "1234", "7077"), TJson({{"error", nullptr}}));
}

TEST_F(BackupRoutes, DownloadRefusesOtherNames) {
  write_bytes(exports() / "mirel-backup-x.zip.age", "age file");
  write_bytes(exports() / "mirel-backup-x.db", "db");
  auto ok = server->client().Get("/local/files/mirel-backup-x.zip.age", server->headers());
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, "age file");
  // Of these names only the .db one has a file on the disk, so its 404 is about the name. The last
  // has a backup's prefix and ending but no file, and gets the same empty 404.
  for (const char* name : {"backup-x.mirel", "mirel-backup-x.db", "mirel-backup-x.zip", "mirel-backup-a_b.mirel",
                           "mirel-backup-a%20b.mirel", "mirel-backup-a%2Fb.mirel", "mirel-backup-%C3%A1.mirel",
                           "mirel-backup-none.mirel"}) {
    auto r = server->client().Get(std::string("/local/files/") + name, server->headers());
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(r->status, 404) << name;
    EXPECT_EQ(r->body, "") << name;
  }
}

// Builds broken files out of one real backup, each wrong in its own way, and expects the message
// that belongs to it. After them the session must still live and no safety snapshot may exist.
TEST_F(BackupRoutes, RestoreRefusalsLeaveNothingBehind) {
  const std::string backup = make_backup();
  const std::string archive = archive_of(backup);
  const std::string db = entry_of(archive, "mirel.db");
  const std::string key = entry_of(archive, "database-key");
  ASSERT_EQ(key.size(), 64u);
  std::string flipped = backup;
  // The last 16 bytes of an age file are the tag of its final chunk, so the 20th from the end is
  // ciphertext. The header stays whole: the key is found, and the damage shows while the payload
  // is decrypted.
  flipped[flipped.size() - 20] ^= 1;
  // The entry really holds 20000 bytes but declares 100. The size is changed after the zip is
  // made, so its data is intact and the limit has to be noticed while inflating.
  std::string past_size = make_zip({{"mirel.db", db}, {"images/a.png", std::string(20000, 'a')}});
  declare_size(past_size, "images/a.png", 100);
  // A fresh identity the server has never seen: the archive and the header line are right, and the
  // recipient alone is wrong.
  auto other = parse_age_identity(make_age_identity_file());
  std::string to_other = kBackupHeaderLine;
  ASSERT_TRUE(age_encrypt(other->public_key(), bytes_of(archive), [&](std::span<const std::uint8_t> b) {
    to_other.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }));
  // Plain databases of their own: one without a shop, one of a newer schema.
  auto plain_db = [&](const std::string& name, const std::string& rows) {
    const fs::path path = dir.path / name;
    {
      // The inner block closes the connection before the file is read, so the bytes are those of a
      // finished database.
      auto conn = DbConn::open(path.string());
      EXPECT_TRUE(conn && conn->exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT);" + rows));
    }
    return file_bytes(path);
  };
  const std::string no_shop = plain_db("no-shop.db", "INSERT INTO LocalKV VALUES ('schemaVersion', '1');");
  // Holds a shopId so that the schema version is the one reason left to refuse it; the database
  // above has an accepted version and lacks the shop instead.
  const std::string newer = plain_db("newer.db", "INSERT INTO LocalKV VALUES ('shopId', 's'), ('schemaVersion', '2');");
  std::vector<ArchiveEntry> many;
  // The names are distinct and there is no mirel.db, so the expected message also shows that the
  // count is checked before a missing database is reported.
  for (int i = 0; i < 100001; ++i) many.push_back({"e" + std::to_string(i), "", false});
  struct Case {
    std::string name;
    std::string body;
    std::string message;
  };
  // Neighbouring cases differ in one thing, to pin down the check that answers. A key of 63
  // characters fails on its length; 64 times 'z' has the right length, passes that check and fails
  // when the data is to be read.
  const Case cases[] = {
      {"empty", "", "File sao lưu không hợp lệ"},
      {"one byte", "P", "File sao lưu không hợp lệ"},
      {"bad header", kBackupHeaderLine + "age-encryption.org/v1\n-> \n", "File sao lưu không hợp lệ hoặc đã bị hỏng"},
      {"other recipient", to_other, "Không giải mã được file sao lưu"},
      {"flipped payload", flipped, "File sao lưu bị hỏng hoặc đã bị thay đổi"},
      {"truncated payload", backup.substr(0, backup.size() - 100), "File sao lưu bị hỏng hoặc đã bị thay đổi"},
      {"not a zip", "PK and nothing else", "File sao lưu không hợp lệ"},
      {"plain zip with a key", make_zip({{"mirel.db", db}, {"database-key", key}}), "File khóa sao lưu không hợp lệ"},
      {"key of 63 bytes", to_server_key(make_zip({{"mirel.db", db}, {"database-key", key.substr(1)}})),
       "File khóa sao lưu không hợp lệ"},
      {"key not hex", to_server_key(make_zip({{"mirel.db", db}, {"database-key", std::string(64, 'z')}})),
       "Không đọc được dữ liệu trong bản sao lưu"},
      {"no database", make_zip({{"images/a.png", "a"}}), "File sao lưu không có dữ liệu Mirel"},
      {"duplicate names", make_zip({{"images/a.png", "a"}, {"images/a.png", "b"}}), "File sao lưu chứa tên trùng lặp"},
      {"entry inflating past its size", past_size, "Dữ liệu giải nén quá lớn"},
      {"database without its key", make_zip({{"mirel.db", db}}), "Không đọc được dữ liệu trong bản sao lưu"},
      {"too many entries", make_zip(many), "File sao lưu có quá nhiều mục"},
      {"no shop", make_zip({{"mirel.db", no_shop}}), "File sao lưu không có dữ liệu cửa hàng"},
      {"newer schema", make_zip({{"mirel.db", newer}}),
       "Bản sao lưu được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất rồi khôi phục."},
  };
  // Every body goes with the right PIN, so these refusals never add up to a lock-out.
  for (const auto& c : cases) {
    EXPECT_EQ(restore(c.body), refusal(c.message)) << c.name;
    EXPECT_EQ(staging_folders(), std::set<std::string>{}) << c.name;
  }
  EXPECT_TRUE(live(token));
  EXPECT_EQ(safety_snapshots(), std::set<std::string>{}) << "no swap was started";

  // The password header, checked before the file is looked at.
  EXPECT_EQ(restore("x", "1234", std::string(2049, 'a')), refusal("Mật khẩu sao lưu quá dài"));
  // Three ways to be invalid: an odd number of digits, digits that are not hex, and ff, a byte
  // that never occurs in UTF-8 text.
  EXPECT_EQ(restore("x", "1234", "abc"), refusal("Mật khẩu sao lưu không hợp lệ"));
  EXPECT_EQ(restore("x", "1234", "zz"), refusal("Mật khẩu sao lưu không hợp lệ"));
  EXPECT_EQ(restore("x", "1234", "ff"), refusal("Mật khẩu sao lưu không hợp lệ"));
  std::string longest;
  // 1024 times "4A" is 2048 digits, one fewer than the length refused above. The password passes,
  // in capital hex too, and the refusal is now about the file.
  for (int i = 0; i < 1024; ++i) longest += "4A";
  EXPECT_EQ(restore("x", "1234", longest), refusal("File sao lưu không hợp lệ"));
  // The beginning is enough to take this for an encrypted file, so the message differs from the
  // one for "x".
  EXPECT_EQ(restore("age-encryption.org/v2\n", "1234", "7077"), refusal("File sao lưu mã hóa không hợp lệ"));
}

// A wrong PIN counts: the fifth in a row locks every PIN check out.
TEST_F(BackupRoutes, RestorePinIsThrottled) {
  // The body "x" is never a valid backup, so the message tells how far a request came: about the
  // PIN, or past it to the file.
  EXPECT_EQ(restore("x", "1111"), refusal("Mã PIN không đúng"));
  EXPECT_EQ(restore("x", "1234"), refusal("File sao lưu không hợp lệ")) << "a right PIN clears the count";
  // Had the first wrong PIN still counted, the fourth round would be the fifth failure and the
  // last round would already be locked out. As it is, all five are answered as wrong PINs and the
  // lock bites on the next request.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(restore("x", "1111"), refusal("Mã PIN không đúng")) << i;
  EXPECT_EQ(restore("x", "1234"), refusal("Nhập sai nhiều lần, thử lại sau ít phút"));
  EXPECT_EQ(server->post("/local/unlock", {{"pin", "1234"}})["error"], "ERROR");
  // Longer than the 300 ms lock-out that the fixture sets.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(restore("x", "1234"), refusal("File sao lưu không hợp lệ"));
}

// Resets a shop of PIN 1234, sets up another of PIN 5678 in its place, then undoes the reset. The
// PINs differ so that the undo shows whose PIN it asks for.
TEST_F(BackupRoutes, ResetAndUndo) {
  write_bytes(images() / "old.png", "old");
  ASSERT_EQ(server->post("/local/reset", TJson::object()), TJson({{"error", nullptr}}));
  EXPECT_FALSE(live(token));
  EXPECT_FALSE(has_shop());
  EXPECT_EQ(folder_names(images()), std::set<std::string>{});
  // A second reset of the empty store keeps the real shop's snapshot.
  ASSERT_EQ(server->post("/local/reset", TJson::object()), TJson({{"error", nullptr}}));
  std::set<std::string> snapshots;
  for (const auto& n : folder_names(backups()))
    if (n.starts_with("truoc-reset")) snapshots.insert(n);
  ASSERT_EQ(snapshots.size(), 1u);
  // The old images wait here for the undo; had the second reset replaced the folder, it would now
  // be empty.
  EXPECT_EQ(folder_names(backups() / "anh-truoc-reset"), std::set<std::string>{"old.png"});
  EXPECT_EQ(staging_folders(), std::set<std::string>{});

  TJson made = server->post("/local/setup", {{"shopName", "Mới"}, {"pin", "5678"}});
  ASSERT_EQ(made["error"], nullptr);
  token = made["token"];
  TJson info = server->get("/local/resetSnapshot", token);
  EXPECT_EQ(info["exists"], true);
  EXPECT_TRUE(std::regex_match(info["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));

  // The running shop's PIN is refused, and counts as the first failure. With the four below that
  // makes five, so even the right PIN is then locked out until the wait is over.
  EXPECT_EQ(server->post("/local/restoreResetSnapshot", {{"pin", "5678"}}, token),
            refusal("Mã PIN của dữ liệu cũ không đúng"));
  for (int i = 0; i < 4; ++i) server->post("/local/restoreResetSnapshot", {{"pin", "0000"}}, token);
  EXPECT_EQ(server->post("/local/restoreResetSnapshot", {{"pin", "1234"}}, token),
            refusal("Nhập sai nhiều lần, thử lại sau ít phút"));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_EQ(server->post("/local/restoreResetSnapshot", {{"pin", "1234"}}, token), TJson({{"error", nullptr}}));
  EXPECT_FALSE(live(token));
  EXPECT_EQ(folder_names(images()), std::set<std::string>{"old.png"});
  EXPECT_EQ(file_bytes(images() / "old.png"), "old");
  EXPECT_FALSE(fs::exists(backups() / "anh-truoc-reset")) << "the reset's images are the live ones now";
  EXPECT_EQ(staging_folders(), std::set<std::string>{});
  // `shop_id` is still the first shop's, since only `token` was taken from the second setup.
  EXPECT_EQ(unlock("1234"), shop_id);
  EXPECT_EQ(server->get("/local/resetSnapshot", token), TJson({{"error", nullptr}, {"exists", false}, {"time", nullptr}}));
  // An undo uses the snapshot up. The PIN is right for the shop now running, so the refusal is
  // about the missing snapshot.
  EXPECT_EQ(server->post("/local/restoreResetSnapshot", {{"pin", "1234"}}, token),
            refusal("Không có dữ liệu trước khi reset"));
}

}  // namespace
}  // namespace mirel::test
