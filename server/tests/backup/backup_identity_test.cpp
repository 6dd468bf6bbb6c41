// The backup key file: made whole or not at all under its name, a key that
// is there but does not parse is named, kept, and stops every backup until
// the user puts a good one back, and a key file the user chose is never
// made by the server.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "backup/age_format.hpp"
#include "backup/backup_file.hpp"
#include "backup/backup_identity.hpp"
#include "backup/secret_bytes.hpp"
#include "backup_tools.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

// Runs `body` in a child process (the backup key's file is process-wide)
// and gives its wait status.
int in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) std::_Exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(BackupIdentity, AKilledCreationLeavesNoPartialKey) {
  TempDir dir;
  const fs::path key = dir.path / "config" / "vn.mirel.offline" / "backup-identity.txt";
  // The default file, in a configuration folder of the test's own.
  const auto use_default_key = [&] { ::setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1); };
  // Killed inside its writes: the file size limit stops the process at the
  // write that passes 20 bytes (SIGXFSZ), a third of the way into the key.
  const int killed = in_child([&] {
    use_default_key();
    const rlimit limit{20, 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return load_backup_identity() ? 0 : 1;
  });
  ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGXFSZ) << killed;
  EXPECT_FALSE(fs::exists(key)) << "a part of a key stands under the final name";
  const std::set<std::string> left = folder_names(key.parent_path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left.begin()->starts_with("backup-identity.txt.tmp-")) << *left.begin();

  // The next use makes a whole key and removes what the killed one left.
  const int made = in_child([&] {
    use_default_key();
    return load_backup_identity() ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << made;
  EXPECT_TRUE(parse_age_identity(file_bytes(key)));
  EXPECT_EQ(folder_names(key.parent_path()), std::set<std::string>{"backup-identity.txt"});
}

// An empty or cut key file: every backup stops with the text of the
// installation's fault, then the file and what to do; the file stays as it
// is, also after a restart, and no backup file is left.
TEST(BackupIdentity, ADamagedKeyIsNamedAndKeptAcrossARestart) {
  TempDir dir;
  auto server = std::make_unique<TestServer>(dir.path);
  ASSERT_TRUE(server->wait_ready()) << server->err();
  TJson made = server->post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  std::string token = made["token"];
  ASSERT_EQ(server->post("/local/backup", TJson::object(), token)["error"], nullptr);
  const fs::path exports = server->data_dir() / "mirel-exports";
  const std::set<std::string> backups = folder_names(exports);
  const fs::path key = server->config_dir() / "vn.mirel.offline" / "backup-identity.txt";
  const std::string whole = file_bytes(key);
  const TJson stopped = refusal(
      "Công việc sao lưu dừng bất thường: invalid backup v1 identity. Khóa sao lưu " + key.string() +
      " bị hỏng hoặc trống và được giữ nguyên: hãy chép bản khóa đã cất riêng đè lên file đó rồi sao lưu lại; nếu "
      "không còn bản nào, đổi tên file đó thì lần sao lưu sau tạo khóa mới (các bản sao lưu cũ sẽ không khôi phục "
      "được trên máy này)");
  for (const std::string& damaged : {std::string(), whole.substr(0, whole.size() / 2)}) {
    write_bytes(key, damaged);
    for (const bool restarted : {false, true}) {
      if (restarted) {
        server.reset();
        server = std::make_unique<TestServer>(dir.path);
        ASSERT_TRUE(server->wait_ready()) << server->err();
        TJson unlocked = server->post("/local/unlock", {{"pin", "1234"}});
        ASSERT_EQ(unlocked["error"], nullptr) << unlocked.dump();
        token = unlocked["token"];
      }
      EXPECT_EQ(server->post("/local/backup", TJson::object(), token), stopped) << damaged.size() << restarted;
      EXPECT_EQ(file_bytes(key), damaged) << restarted;
      EXPECT_EQ(folder_names(exports), backups) << restarted;
    }
  }
  // The user's copy put back: backups go on with the same key.
  write_bytes(key, whole);
  EXPECT_EQ(server->post("/local/backup", TJson::object(), token)["error"], nullptr);
  EXPECT_EQ(file_bytes(key), whole);
}


// The session of a new shop (PIN 1234) on `server`, or of the shop there.
std::string session_of(TestServer& server, const std::string& route) {
  TJson answer = route == "/local/setup" ? server.post(route, {{"shopName", "Tiệm"}, {"pin", "1234"}})
                                         : server.post(route, {{"pin", "1234"}});
  EXPECT_EQ(answer["error"], nullptr) << answer.dump();
  return answer.value("token", "");
}

TJson restore_upload(TestServer& server, const std::string& token, const std::string& upload) {
  auto headers = server.headers(token);
  headers.emplace("pin", "1234");
  return TestServer::parse(server.client().Post("/local/restore", headers, upload, "application/octet-stream"));
}

// The road of a carried key named by the option: the shop restored, the
// key copied over the default file and the folder it came in removed, a
// backup made, the server started without the option, that backup
// restored. The backup is made to the carried key, its line says that a
// plain start opens it (never that it will not restore), and no folder or
// key is made again where the option pointed.
TEST(BackupIdentity, ABackupAfterTheChosenKeyWentIsMadeToThatKey) {
  TempDir dir;
  const fs::path move = dir.path / "mirel-move";
  const fs::path carried = move / "backup-identity.txt";
  fs::create_directories(move);
  const std::string key_text = make_age_identity_file();
  write_bytes(carried, key_text);
  auto server =
      std::make_unique<TestServer>(dir.path, ServerOptions{.args = {"--backup-identity-file", carried.string()}});
  ASSERT_TRUE(server->wait_ready()) << server->err();
  const std::string token = session_of(*server, "/local/setup");
  const fs::path plain_key = server->config_dir() / "vn.mirel.offline" / "backup-identity.txt";
  fs::create_directories(plain_key.parent_path());
  write_bytes(plain_key, key_text);
  fs::remove_all(move);

  const TJson made = server->post("/local/backup", TJson::object(), token);
  ASSERT_EQ(made["error"], nullptr) << made.dump();
  EXPECT_FALSE(fs::exists(move)) << "a key was made where the removed one stood";
  EXPECT_NE(server->err().find("Sao lưu: không còn khóa sao lưu " + carried.string() +
                               " (chọn bằng --backup-identity-file); bản sao lưu vẫn được mã hóa cho khóa đã đọc từ "
                               "file đó trong lần chạy này, cũng là khóa trong " + plain_key.string() +
                               ": chạy server không có --backup-identity-file là khôi phục được các bản sao lưu này\n"),
            std::string::npos)
      << server->err();
  EXPECT_EQ(server->err().find("không khôi phục được"), std::string::npos) << server->err();
  const std::string backup = file_bytes(server->data_dir() / "mirel-exports" / made["fileName"].get<std::string>());
  auto identity = parse_age_identity(key_text);
  ASSERT_TRUE(identity);
  SecretBytes archive;
  EXPECT_TRUE(age_decrypt(bytes_of(backup).subspan(kBackupHeaderLine.size()), *identity, 1 << 30, archive))
      << "the carried key does not open the newest backup";

  server.reset();
  server = std::make_unique<TestServer>(dir.path);
  ASSERT_TRUE(server->wait_ready()) << server->err();
  EXPECT_EQ(restore_upload(*server, session_of(*server, "/local/unlock"), backup), (TJson{{"error", nullptr}}));
  EXPECT_FALSE(fs::exists(move));
}

// The chosen key gone, with no default file or one of another key: each
// backup is still made to the key read, and its line says where that key
// must be put back before the server stops.
TEST(BackupIdentity, ABackupToAGoneKeySaysWhereToPutItBack) {
  for (const bool other_plain_key : {false, true}) {
    SCOPED_TRACE(other_plain_key);
    TempDir dir;
    const fs::path carried = dir.path / "mirel-move" / "backup-identity.txt";
    fs::create_directories(carried.parent_path());
    write_bytes(carried, make_age_identity_file());
    TestServer server(dir.path, ServerOptions{.args = {"--backup-identity-file", carried.string()}});
    ASSERT_TRUE(server.wait_ready()) << server.err();
    const std::string token = session_of(server, "/local/setup");
    const fs::path plain_key = server.config_dir() / "vn.mirel.offline" / "backup-identity.txt";
    if (other_plain_key) {
      fs::create_directories(plain_key.parent_path());
      write_bytes(plain_key, make_age_identity_file());
    }
    fs::remove_all(carried.parent_path());
    ASSERT_EQ(server.post("/local/backup", TJson::object(), token)["error"], nullptr);
    EXPECT_NE(server.err().find("trong lần chạy này: hãy đặt lại khóa đó vào " + carried.string() + ", hoặc vào " +
                                plain_key.string() +
                                " để chạy không có --backup-identity-file, trước khi dừng server, nếu không các bản "
                                "sao lưu này không khôi phục được\n"),
              std::string::npos)
        << server.err();
    EXPECT_EQ(fs::exists(plain_key), other_plain_key);
  }
}

// Named but not there from the start: the start says so, every backup and
// restore is refused naming the file and the ways out, and nothing is made
// there; the key put in place, backups go on with it.
TEST(BackupIdentity, AChosenKeyThatIsNotThereIsNeverMade) {
  TempDir dir;
  const fs::path chosen = dir.path / "usb" / "backup-identity.txt";
  auto server =
      std::make_unique<TestServer>(dir.path, ServerOptions{.args = {"--backup-identity-file", chosen.string()}});
  ASSERT_TRUE(server->wait_ready()) << server->err();
  const std::string token = session_of(*server, "/local/setup");
  const std::string missing = "invalid backup v1 identity. Không tìm thấy khóa sao lưu " + chosen.string() +
                              " (chọn bằng --backup-identity-file), và server không tạo khóa mới ở đó: hãy chép khóa "
                              "sao lưu đã cất riêng vào đúng chỗ đó, hoặc chạy server không có --backup-identity-file";
  EXPECT_NE(server->err().find("Khóa sao lưu: " + missing + "\n"), std::string::npos) << server->err();
  const fs::path exports = server->data_dir() / "mirel-exports";
  const std::set<std::string> before = folder_names(exports);
  EXPECT_EQ(server->post("/local/backup", TJson::object(), token),
            refusal("Công việc sao lưu dừng bất thường: " + missing));
  EXPECT_NE(server->err().find("Sao lưu bị từ chối: " + missing + "\n"), std::string::npos) << server->err();
  EXPECT_EQ(restore_upload(*server, token, std::string(kBackupHeaderLine) + "age-encryption.org/v1\n"),
            refusal(missing));
  EXPECT_EQ(folder_names(exports), before);
  EXPECT_FALSE(fs::exists(chosen.parent_path()));
  EXPECT_FALSE(fs::exists(server->config_dir() / "vn.mirel.offline" / "backup-identity.txt"));

  fs::create_directories(chosen.parent_path());
  write_bytes(chosen, make_age_identity_file());
  EXPECT_EQ(server->post("/local/backup", TJson::object(), token)["error"], nullptr);
}

}  // namespace
}  // namespace mirel::test
