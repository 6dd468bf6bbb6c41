// The backup key file: made whole or not at all under its name, and a key
// that is there but does not parse is named, kept, and stops every backup
// until the user puts a good one back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "backup/age_format.hpp"
#include "backup/backup_identity.hpp"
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
  const fs::path key = dir.path / "keys" / "backup-identity.txt";
  // Killed inside its writes: the file size limit stops the process at the
  // write that passes 20 bytes (SIGXFSZ), a third of the way into the key.
  const int killed = in_child([&] {
    set_backup_identity_file(key);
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
    set_backup_identity_file(key);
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

}  // namespace
}  // namespace mirel::test
