// The server program as a user starts it: its options, a second start beside
// a running server (the key file and the error lines), a data folder it may
// not use, and the modes of the private folders and the shop's files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "ordinary_user.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

struct Finished {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

// Starts the program with `args` in `root` (its own data and config
// folders), its output to root/run.out and root/run.err.
pid_t start_program(const fs::path& root, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
    std::freopen((root / "run.out").c_str(), "w", stdout);
    std::freopen((root / "run.err").c_str(), "w", stderr);
    std::vector<char*> argv{const_cast<char*>(MIREL_SERVER_BIN)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MIREL_SERVER_BIN, argv.data());
    std::_Exit(127);
  }
  return pid;
}

// Waits for the started program to end.
Finished finish_program(const fs::path& root, pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(root / "run.out"), read_file(root / "run.err")};
}

// Runs the program and waits for it to end: only for starts that end by
// themselves.
Finished run_program(const fs::path& root, const std::vector<std::string>& args) {
  return finish_program(root, start_program(root, args));
}

unsigned mode_of(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

const std::string kUsage =
    "usage: mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE] [--backup-identity-file FILE]";

TEST(ProgramOptions, HelpListsEveryOptionOnALineOfItsOwn) {
  TempDir dir;
  const Finished r = run_program(dir.path, {"--port", "7", "--help"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], kUsage);
  const char* options[] = {"--data-dir DIR ", "--port N ", "--app-key-file FILE ", "--backup-identity-file FILE ",
                           "--help "};
  for (std::size_t i = 0; i < std::size(options); ++i) {
    EXPECT_EQ(lines[i + 1].rfind(std::string("  ") + options[i], 0), 0u) << lines[i + 1];
    EXPECT_GT(lines[i + 1].size(), 40u) << "each option says what it does: " << lines[i + 1];
  }
  EXPECT_FALSE(fs::exists(dir.path / "xdg-data")) << "help starts nothing";
}

TEST(ProgramOptions, AWrongOptionIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--bogus"}, "mirel-server: unknown option '--bogus'"},
      {{"-h"}, "mirel-server: unknown option '-h'"},
      {{"--port", "5328", "--data"}, "mirel-server: unknown option '--data'"},
      {{"--port"}, "mirel-server: --port needs a value (N)"},
      {{"--data-dir"}, "mirel-server: --data-dir needs a value (DIR)"},
      {{"--port", "x1"}, "mirel-server: --port takes a whole number from 0 to 65535, not 'x1'"},
      {{"--port", ""}, "mirel-server: --port takes a whole number from 0 to 65535, not ''"},
      {{"--port", "65536"}, "mirel-server: --port takes a whole number from 0 to 65535, not '65536'"},
      {{"--port", "-1"}, "mirel-server: --port takes a whole number from 0 to 65535, not '-1'"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const Finished r = run_program(dir.path, c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_EQ(r.err, c.says + "\n" + kUsage + "\n(mirel-server --help lists the options)\n");
    EXPECT_FALSE(fs::exists(dir.path / "xdg-data")) << c.says;
  }
}

// The folder's entries other than `kept`: a temporary file left by a write.
std::set<std::string> others_in(const fs::path& folder, const std::string& kept) {
  auto names = folder_names(folder);
  names.erase(kept);
  return names;
}

TEST(ProgramStart, ASecondStartLeavesTheRunningServersKeyFileAsItWas) {
  TempDir dir;
  const fs::path keys = dir.path / "keys";
  fs::create_directories(keys);
  ServerOptions first_options;
  first_options.app_key_file = keys / "app-key";
  TestServer first(dir.path, first_options);
  ASSERT_TRUE(first.wait_ready()) << first.err();
  const std::string key = read_file(keys / "app-key");
  EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}"))) << key;
  EXPECT_EQ(mode_of(keys / "app-key"), 0600u);
  EXPECT_EQ(others_in(keys, "app-key"), std::set<std::string>{});

  // The port is taken: the start ends, naming the address and port.
  {
    TempDir other;
    ServerOptions o;
    o.port = first.port();
    o.app_key_file = keys / "app-key";
    TestServer second(other.path, o);
    for (int i = 0; i < 1000 && !second.exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(second.exited()) << "a start on a taken port ends";
    const std::string err = second.err();
    EXPECT_EQ(err.rfind("Server nội bộ lỗi: không mở được cổng 127.0.0.1:" + std::to_string(first.port()) + " (", 0), 0u)
        << err;
    EXPECT_NE(err.find("--port"), std::string::npos) << "says what to do: " << err;
  }
  EXPECT_EQ(read_file(keys / "app-key"), key);
  EXPECT_EQ(others_in(keys, "app-key"), std::set<std::string>{});

  // The data folder is held: the error mode, and a line naming the folder.
  {
    ServerOptions o;
    o.app_key_file = keys / "app-key";
    TestServer second(dir.path, o);
    ASSERT_TRUE(second.wait_ready()) << second.err();
    const std::string err = second.err();
    EXPECT_NE(err.find("Không mở được dữ liệu: Dữ liệu đang được một phiên Mirel khác sử dụng."), std::string::npos);
    EXPECT_NE(err.find("Thư mục dữ liệu " + fs::canonical(first.data_dir()).string() + " đang được"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("--data-dir"), std::string::npos) << err;
  }
  EXPECT_EQ(read_file(keys / "app-key"), key);
  EXPECT_EQ(others_in(keys, "app-key"), std::set<std::string>{});
  auto r = first.client().Get("/local/status", {{"x-app-key", key}});
  ASSERT_TRUE(r);
  EXPECT_EQ(TestServer::parse(r)["error"], nullptr) << "the first server takes the key in the file";
}

// A data folder the server's user may not enter: the error mode answers with
// the system's text, and the log line names the folder and what to do. As
// root (who enters any folder) the server runs as nobody.
TEST(ProgramStart, AFolderItMayNotUseIsNamed) {
  TempDir dir;
  const fs::path root = dir.path / "server";
  if (::geteuid() == 0 && (!others_can_reach(MIREL_SERVER_BIN) || !others_can_reach(root)))
    GTEST_SKIP() << "an ordinary user cannot reach the server program or a temporary folder here";
  fs::create_directories(root / "data");
  fs::permissions(root / "data", fs::perms::none);
  const fs::path cannot_file = dir.path / "cannot-become-nobody";
  ServerOptions o;
  o.prepare_process = [root, cannot_file] {
    if (become_ordinary_user(root)) return true;
    std::ofstream(cannot_file) << "x";
    return false;
  };
  {
    TestServer server(root, o);
    const testing::AssertionResult ready = server.wait_ready();
    if (fs::exists(cannot_file)) GTEST_SKIP() << "this process cannot run the server as nobody";
    ASSERT_TRUE(ready) << server.err();
    auto r = server.client().Get("/local/status");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, R"({"error":"ERROR","ms":"Không mở được dữ liệu: Permission denied"})");
    EXPECT_EQ(server.err(), "Không mở được dữ liệu: Permission denied (thư mục dữ liệu " + (root / "data").string() +
                                "): hãy cho người dùng này quyền đọc và ghi thư mục đó, hoặc chạy với --data-dir "
                                "khác.\n");
  }
  fs::permissions(root / "data", fs::perms::owner_all);
}

// A file where the data folder, or a folder above it, should be: the error
// mode as for a folder the server may not use, its log line naming the file
// to move, a line on standard output naming where it answers, and the run's
// key file written (no other server holds such a folder); the file is left
// as it was, and a stop ends with status 0.
TEST(ProgramStart, AFileInPlaceOfTheDataFolderIsNamed) {
  TempDir dir;
  const fs::path file = dir.path / "file";
  const fs::path key = dir.path / "app-key";
  std::ofstream(file) << "x";
  for (const fs::path& data : {file, file / "data"}) {
    fs::remove(key);
    const int port = free_port();
    const pid_t pid = start_program(dir.path, {"--data-dir", data.string(), "--port", std::to_string(port),
                                               "--app-key-file", key.string()});
    httplib::Client client("127.0.0.1", port);
    std::optional<std::string> answer;
    auto running = [pid] {  // not reaped: finish_program reads its status
      siginfo_t info{};
      return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    for (int i = 0; i < 3000 && !answer && running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (auto r = client.Get("/local/status")) answer = r->body;
    }
    ::kill(pid, SIGTERM);
    const Finished stopped = finish_program(dir.path, pid);
    ASSERT_TRUE(answer) << data << " served nothing: " << stopped.err;
    EXPECT_EQ(*answer, R"({"error":"ERROR","ms":"Không mở được dữ liệu: Not a directory"})");
    EXPECT_EQ(stopped.err, "Không mở được dữ liệu: Not a directory (thư mục dữ liệu " + data.string() + "): " +
                               file.string() +
                               " là một file, không phải thư mục: hãy dời file đó đi, hoặc chạy với --data-dir khác.\n");
    EXPECT_EQ(stopped.out, "mirel-offline (chế độ lỗi): http://127.0.0.1:" + std::to_string(port) + "  (CSDL: " +
                               (data / "mirel.db").string() + ")\n");
    EXPECT_TRUE(std::regex_match(read_file(key), std::regex("[0-9a-f]{64}"))) << data;
    EXPECT_EQ(stopped.status, 0) << data;
    EXPECT_EQ(read_file(file), "x");
  }
}

TEST(ProgramStart, TheConfigurationFoldersArePrivate) {
  for (bool made_before : {false, true}) {
    TempDir dir;
    const fs::path config = dir.path / "config" / "vn.mirel.offline";
    const fs::path folders[] = {config, config / "credentials", config / "credentials" / "mirel-offline-db"};
    if (made_before) {
      // As an older version left them.
      for (const auto& f : folders) {
        fs::create_directories(f);
        fs::permissions(f, fs::perms(0755));
      }
    }
    TestServer server(dir.path);
    ASSERT_TRUE(server.wait_ready()) << server.err();
    for (const auto& f : folders) EXPECT_EQ(mode_of(f), 0700u) << f << " made before: " << made_before;
    // The backup key is made at the first backup, in the configuration folder.
    TJson made = server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
    ASSERT_EQ(made["error"], nullptr) << made.dump();
    ASSERT_EQ(server.post("/local/backup", TJson::object(), made["token"])["error"], nullptr);
    EXPECT_EQ(mode_of(config / "backup-identity.txt"), 0600u);
    EXPECT_EQ(mode_of(config), 0700u);
  }
}

// Under an open umask the shop stays its user's: the folders 0700, the
// database and its log files 0600; a restart takes the others' bits from
// what an older version left open (a data folder the user named keeps the
// mode it has).
TEST(ProgramStart, TheShopsFilesArePrivateUnderAnOpenUmask) {
  TempDir dir;
  ServerOptions options;
  options.prepare_process = [] {
    ::umask(022);
    return true;
  };
  const fs::path data = dir.path / "data";
  const char* const folders[] = {"mirel-images", "mirel-exports"};
  const char* const files[] = {"mirel.db", "mirel.db-wal", "mirel.db-shm"};
  for (const bool opened_before : {false, true}) {
    if (opened_before) {
      for (const char* f : folders) fs::permissions(data / f, fs::perms(0755));
      for (const char* f : files)  // the log files are gone after a clean stop
        if (fs::exists(data / f)) fs::permissions(data / f, fs::perms(0644));
    }
    TestServer server(dir.path, options);
    ASSERT_TRUE(server.wait_ready()) << server.err();
    TJson made = opened_before ? server.post("/local/unlock", {{"pin", "1234"}})
                               : server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
    ASSERT_EQ(made["error"], nullptr) << made.dump();
    ASSERT_EQ(server.post("/local/backup", TJson::object(), made["token"])["error"], nullptr);
    if (!opened_before) {
      EXPECT_EQ(mode_of(data), 0700u);
    }
    for (const char* f : folders) EXPECT_EQ(mode_of(data / f), 0700u) << f << " opened before: " << opened_before;
    for (const char* f : files) EXPECT_EQ(mode_of(data / f), 0600u) << f << " opened before: " << opened_before;
    for (const auto& name : folder_names(data / "mirel-exports"))
      EXPECT_EQ(mode_of(data / "mirel-exports" / name), 0600u) << name;
  }
}

// A data folder copied from another installation has no key here: the
// error mode's log says the way out beside the specified message.
TEST(ProgramStart, ACopiedDataFolderSaysTheWayOut) {
  TempDir first, second;
  {
    TestServer server(first.path);
    ASSERT_TRUE(server.wait_ready()) << server.err();
    ASSERT_EQ(server.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}})["error"], nullptr);
  }
  fs::copy(first.path / "data", second.path / "data", fs::copy_options::recursive);
  TestServer copied(second.path);
  ASSERT_TRUE(copied.wait_ready()) << copied.err();
  EXPECT_EQ(copied.post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}})["ms"],
            "Không mở được dữ liệu: Không tìm thấy khóa để mở dữ liệu trên máy này. Cần khôi phục từ bản sao lưu có "
            "mật khẩu; không xóa file dữ liệu hiện tại.");
  EXPECT_NE(copied.err().find("Thư mục dữ liệu " + fs::canonical(second.path / "data").string() +
                              " có dữ liệu mã hóa mà máy này không có khóa (thư mục chép từ nơi khác?): hãy dừng server, "
                              "đổi tên thư mục đó để giữ lại, chạy lại, thiết lập cửa hàng rồi khôi phục bản sao lưu "
                              "(README.md, \"Moving to a new computer\")."),
            std::string::npos)
      << copied.err();
}

}  // namespace
}  // namespace mirel::test
