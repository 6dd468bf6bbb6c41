#pragma once
// Starts the real server program on a free loopback port with temporary data
// and credential folders, and talks to it over HTTP. The server's methods are
// compiled once, in test_server.cpp, not in every test group that starts one.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace mirel::test {

namespace fs = std::filesystem;
using TJson = nlohmann::ordered_json;

// The message of INVALID_DATA and "validate" from the error table.
inline constexpr const char* kInvalidDataMessage = "Dữ liệu không hợp lệ";

// The answer of a refused request: {"error": "ERROR", "ms": message}.
inline TJson refusal(const std::string& message) { return TJson{{"error", "ERROR"}, {"ms", message}}; }

// A socket connected to 127.0.0.1:`port`, whose reads give up after
// `receive_timeout_s` seconds; -1 when it cannot connect.
inline int connect_loopback(int port, int receive_timeout_s) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  timeval tv{receive_timeout_s, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}
// Sends the whole of `bytes` on `fd`; false when it could not.
inline bool send_all(int fd, const std::string& bytes) {
  return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

inline int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The keys of an object in order.
inline std::vector<std::string> keys_of(const TJson& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The keys followed by more.
inline std::vector<std::string> with_keys(std::vector<std::string> keys, std::initializer_list<std::string> more) {
  keys.insert(keys.end(), more);
  return keys;
}

// A temporary folder removed at the end of the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::random_device rd;
    path = fs::temp_directory_path() / ("mirel-test-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct ServerOptions {
  std::map<std::string, std::string> env = {};  // extra environment
  int port = 0;                            // 0: a free port
  fs::path app_key_file = {};              // empty: a file of its own in the root
  std::vector<std::string> args = {};      // more options, after the fixture's own
  // Runs in the server's process just before the program starts (limits,
  // another user); false ends that process with status 126.
  std::function<bool()> prepare_process = {};
};

class TestServer {
 public:
  // `root` holds data/ and config/; several servers may share one root.
  TestServer(const fs::path& root, ServerOptions opts = {});
  ~TestServer() { stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Ends the server (SIGTERM, or the signal given) and waits for it;
  // nothing when it has ended.
  void stop(int signal = SIGTERM);

  // Waits for the server while its process lives and has not answered,
  // however long a loaded machine makes its start (the limit only ends the
  // wait for a server that hangs, before the test's own time runs out).
  // Fails, with the reason and the tail of the server's log as its message,
  // when the process has ended or the limit passed.
  testing::AssertionResult wait_ready(std::chrono::milliseconds limit = kStartLimit);

  // As wait_ready, but a server that does not come up ends the running test
  // at once: throws a std::runtime_error whose text is wait_ready's message
  // (GoogleTest reports it as the test's failure). For fixtures, which
  // cannot stop their test with an assertion.
  void require_ready();

  // Whether the server's process has ended (and been waited for).
  bool exited();

  // The outer bound of wait_ready: under the tests' own limit (300 s).
  static constexpr std::chrono::milliseconds kStartLimit{std::chrono::seconds(240)};

  int port() const { return port_; }
  // The server's process id (-1 once it has ended).
  pid_t pid() const { return pid_; }
  const std::string& key() {
    if (key_.empty()) key_ = read_file(key_file_);
    return key_;
  }
  fs::path data_dir() const { return data_dir_; }
  fs::path config_dir() const { return config_dir_; }
  fs::path db_path() const { return data_dir_ / "mirel.db"; }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

  // A client of the server; it waits up to 120 s for an answer.
  httplib::Client client() const;
  // Headers with the app key and, when given, the session token.
  httplib::Headers headers(const std::string& token = {});

  // JSON helpers (app key sent; token when given). The body of a non-JSON
  // answer gives a discarded value.
  TJson get(const std::string& path, const std::string& token = {});
  TJson send(const std::string& method, const std::string& path, const TJson& body, const std::string& token = {});
  TJson post(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("POST", path, body, token);
  }
  TJson put(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("PUT", path, body, token);
  }
  TJson del(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("DELETE", path, body, token);
  }

  // The answer's JSON (discarded when its body is none); for no answer at
  // all, {"error": "no answer (<the client's reason>)"}.
  static TJson parse(const httplib::Result& r);

 private:
  // Whether the server on our port knows our app key (a foreign server
  // refuses it with 403); none while it gives no answer (a loaded machine).
  std::optional<bool> answers_with_our_key();
  void start();
  // Fails the running test when the ended server's status is a sanitizer's.
  void check_end(int status);
  // Why the server is not up, and the tail of its log.
  std::string start_failure(const std::string& reason) const;

  fs::path root_, data_dir_, config_dir_, out_, err_, key_file_;
  ServerOptions opts_;
  int port_ = 0;
  pid_t pid_ = -1;
  int end_status_ = -1;  // the ended process's wait status; -1 while it runs
  std::string key_;
};

}  // namespace mirel::test
