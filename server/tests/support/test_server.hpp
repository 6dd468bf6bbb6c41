#pragma once
// Starts the real server program on a free loopback port with temporary data
// and credential folders, and talks to it over HTTP.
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
  // Runs in the server's process just before the program starts (limits,
  // another user); false ends that process with status 126.
  std::function<bool()> prepare_process = {};
};

class TestServer {
 public:
  // `root` holds data/ and config/; several servers may share one root.
  TestServer(const fs::path& root, ServerOptions opts = {}) : root_(root), opts_(std::move(opts)) {
    data_dir_ = root_ / "data";
    config_dir_ = root_ / "config";
    fs::create_directories(config_dir_);
    port_ = opts_.port ? opts_.port : free_port();
    static int counter = 0;
    std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++counter);
    out_ = root_ / ("stdout-" + tag);
    err_ = root_ / ("stderr-" + tag);
    key_file_ = root_ / ("appkey-" + tag);
    start();
  }
  ~TestServer() { stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

  // Waits until the server answers (or the process has ended).
  bool wait_ready(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (exited()) return false;
      httplib::Client c("127.0.0.1", port_);
      c.set_connection_timeout(std::chrono::milliseconds(200));
      if (auto r = c.Get("/healthCheck")) {
        if (answers_with_our_key()) return true;
        // Another test's server took the port between our pick and our
        // bind: start again on a new one.
        if (opts_.port) return false;
        stop();
        port_ = free_port();
        key_.clear();
        start();
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  int port() const { return port_; }
  const std::string& key() {
    if (key_.empty()) key_ = read_file(key_file_);
    return key_;
  }
  fs::path data_dir() const { return data_dir_; }
  fs::path config_dir() const { return config_dir_; }
  fs::path db_path() const { return data_dir_ / "mirel.db"; }
  std::string out() const { return read_file(out_); }
  std::string err() const { return read_file(err_); }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(std::chrono::seconds(30));
    return c;
  }
  // Headers with the app key and, when given, the session token.
  httplib::Headers headers(const std::string& token = {}) {
    httplib::Headers h{{"x-app-key", key()}};
    if (!token.empty()) h.emplace("token", token);
    return h;
  }

  // JSON helpers (app key sent; token when given). The body of a non-JSON
  // answer gives a discarded value.
  TJson get(const std::string& path, const std::string& token = {}) {
    auto r = client().Get(path, headers(token));
    return parse(r);
  }
  TJson send(const std::string& method, const std::string& path, const TJson& body, const std::string& token = {}) {
    auto c = client();
    auto h = headers(token);
    std::string text = body.dump();
    httplib::Result r = method == "POST"   ? c.Post(path, h, text, "application/json")
                        : method == "PUT"  ? c.Put(path, h, text, "application/json")
                        : method == "DELETE" ? c.Delete(path, h, text, "application/json")
                                             : c.Patch(path, h, text, "application/json");
    return parse(r);
  }
  TJson post(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("POST", path, body, token);
  }
  TJson put(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("PUT", path, body, token);
  }
  TJson del(const std::string& path, const TJson& body, const std::string& token = {}) {
    return send("DELETE", path, body, token);
  }

  static TJson parse(const httplib::Result& r) {
    if (!r) return TJson(TJson::value_t::discarded);
    return TJson::parse(r->body, nullptr, false);
  }

 private:
  // True when the server on our port knows our app key (a foreign server
  // refuses it with 403).
  bool answers_with_our_key() {
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(std::chrono::milliseconds(500));
    auto r = c.Get("/nowhere", headers());
    return r && r->status != 403;
  }

  void start() {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("XDG_CONFIG_HOME", config_dir_.c_str(), 1);
      ::setenv("XDG_DATA_HOME", (root_ / "xdg-data").c_str(), 1);
      ::unsetenv("MIREL_LOG");
      for (const auto& [k, v] : opts_.env) ::setenv(k.c_str(), v.c_str(), 1);
      std::freopen(out_.c_str(), "w", stdout);
      std::freopen(err_.c_str(), "w", stderr);
      if (opts_.prepare_process && !opts_.prepare_process()) std::_Exit(126);
      std::string port = std::to_string(port_);
      execl(MIREL_SERVER_BIN, MIREL_SERVER_BIN, "--data-dir", data_dir_.c_str(), "--port", port.c_str(),
            "--app-key-file", key_file_.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
  }

  fs::path root_, data_dir_, config_dir_, out_, err_, key_file_;
  ServerOptions opts_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string key_;
};

}  // namespace mirel::test
