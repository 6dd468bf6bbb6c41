#pragma once
// The server program run as a child process on a shop folder (data and
// config under one root), as the benchmarks that talk HTTP to it need it:
// start and stop, JSON calls with the app key, its resident memory.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_common.hpp"
#include "server_process.hpp"
#include "store/open.hpp"

namespace mirel::bench {

// A value for a query string: letters, digits and "-_." as they are, any
// other byte as %XX.
inline std::string url_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A client that asks as the desktop shell's web engine does (WebKitGTK
// sends "Accept-Encoding: gzip, deflate" with the page and every fetch), so
// that every figure is the shell's.
class ShellClient : public httplib::Client {
 public:
  ShellClient(const std::string& host, int port) : httplib::Client(host, port) {
    set_default_headers({{"Accept-Encoding", "gzip, deflate"}});
  }
};

struct ShopServer {
  std::filesystem::path root;
  int port = free_loopback_port();
  pid_t pid = -1;
  std::string app_key;
  // The program run: the one built beside the benchmark unless set (another
  // build of the server, for a comparison on the same shop).
  std::string program = MIREL_SERVER_BIN;

  // Starts the program and waits until /healthCheck answers and the store
  // is open (/local/status answers: health answers while a first start
  // after an upgrade still builds, every other route waits for it); gives
  // the milliseconds from the start to the open.
  double start() {
    const auto key_file = root / "appkey";
    std::filesystem::remove(key_file);
    const auto at = Clock::now();
    pid = spawn_server_program(root, port, key_file, program.c_str());
    while (ms_since(at) < 120000) {
      app_key = read_file_text(key_file);
      if (!app_key.empty()) {
        ShellClient c("127.0.0.1", port);
        if (auto r = c.Get("/healthCheck", {{"x-app-key", app_key}}); r && r->status == 200) {
          c.set_read_timeout(std::chrono::seconds(600));
          if (auto open = c.Get("/local/status", {{"x-app-key", app_key}}); open && open->status == 200)
            return ms_since(at);
          die("the server did not open its store");
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    die("the server did not answer");
  }
  void stop() {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  httplib::Headers headers(const std::string& token) const {
    httplib::Headers h{{"x-app-key", app_key}};
    if (!token.empty()) h.emplace("token", token);
    return h;
  }
  static Json reply_of(const httplib::Result& r) {
    if (!r) return Json{{"transport", httplib::to_string(r.error())}};
    if (r->status != 200) return Json{{"status", r->status}, {"body", r->body.substr(0, 200)}};
    Json reply = Json::parse(r->body, nullptr, false);
    return reply.is_discarded() ? Json(nullptr) : reply;
  }
  Json post(httplib::Client& c, const std::string& path, const Json& body, const std::string& token = "") const {
    return reply_of(c.Post(path, headers(token), body.dump(), "application/json"));
  }
  Json get(httplib::Client& c, const std::string& path, const std::string& token = "") const {
    return reply_of(c.Get(path, headers(token)));
  }
  // Resident memory of the process now, in KiB.
  long resident_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }
  // The program's resident peak since it started (VmHWM), in KiB.
  long resident_peak_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }
  // The database key the program keeps in its credential folder.
  std::string db_key() const {
    std::string key;
    for (const auto& e :
         std::filesystem::directory_iterator(root / "config" / "vn.mirel.offline" / "credentials" / "mirel-offline-db"))
      key = read_file_text(e.path());
    return key;
  }
};

// A copy of a shop folder under `to`, its database key filed under the
// copy's own database path: the key store names a key by the canonical path
// of the database it opens, so a copy left with the original's entry would
// find no key for its file.
inline void copy_shop_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
  const fs::path keys = to / "config" / "vn.mirel.offline" / "credentials" / "mirel-offline-db";
  const fs::path entry = keys / sha256_hex(fs::canonical(from / "data").append("mirel.db").string());
  if (!fs::exists(entry)) die("the shop's key entry is missing");
  fs::rename(entry, keys / sha256_hex(fs::canonical(to / "data").append("mirel.db").string()));
}

}  // namespace mirel::bench
