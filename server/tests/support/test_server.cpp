// The test server's process and HTTP helpers (test_server.hpp), compiled once
// for every test group.
#include "test_server.hpp"

namespace mirel::test {

TestServer::TestServer(const fs::path& root, ServerOptions opts) : root_(root), opts_(std::move(opts)) {
  data_dir_ = root_ / "data";
  config_dir_ = root_ / "config";
  fs::create_directories(config_dir_);
  port_ = opts_.port ? opts_.port : free_port();
  static int counter = 0;
  std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++counter);
  out_ = root_ / ("stdout-" + tag);
  err_ = root_ / ("stderr-" + tag);
  key_file_ = opts_.app_key_file.empty() ? root_ / ("appkey-" + tag) : opts_.app_key_file;
  start();
}

// In a sanitized build the server stops with this status when a sanitizer
// reports (the exitcode of cmake/sanitizer_options.cpp): the test that
// started it fails with the report, whatever its requests saw.
void TestServer::check_end(int status) const {
#if defined(MIREL_SANITIZED)
  constexpr int kSanitizerExitCode = 86;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSanitizerExitCode) {
    const std::string report = err();
    ADD_FAILURE() << "the server stopped on a sanitizer's report:\n"
                  << report.substr(report.size() > 20000 ? report.size() - 20000 : 0);
  }
#else
  (void)status;
#endif
}

void TestServer::stop(int signal) {
  if (pid_ > 0) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    check_end(status);
  }
}

bool TestServer::wait_ready(std::chrono::milliseconds limit) {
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

bool TestServer::exited() {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    check_end(status);
    return true;
  }
  return false;
}

httplib::Client TestServer::client() const {
  httplib::Client c("127.0.0.1", port_);
  c.set_read_timeout(std::chrono::seconds(30));
  return c;
}

httplib::Headers TestServer::headers(const std::string& token) {
  httplib::Headers h{{"x-app-key", key()}};
  if (!token.empty()) h.emplace("token", token);
  return h;
}

TJson TestServer::get(const std::string& path, const std::string& token) {
  auto r = client().Get(path, headers(token));
  return parse(r);
}

TJson TestServer::send(const std::string& method, const std::string& path, const TJson& body,
                       const std::string& token) {
  auto c = client();
  auto h = headers(token);
  std::string text = body.dump();
  httplib::Result r = method == "POST"     ? c.Post(path, h, text, "application/json")
                      : method == "PUT"    ? c.Put(path, h, text, "application/json")
                      : method == "DELETE" ? c.Delete(path, h, text, "application/json")
                                           : c.Patch(path, h, text, "application/json");
  return parse(r);
}

TJson TestServer::parse(const httplib::Result& r) {
  if (!r) return TJson(TJson::value_t::discarded);
  return TJson::parse(r->body, nullptr, false);
}

bool TestServer::answers_with_our_key() {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(std::chrono::milliseconds(500));
  // Our server answers /healthCheck while its store opens and this request
  // once the store is open, however long the open takes.
  c.set_read_timeout(std::chrono::seconds(120));
  auto r = c.Get("/nowhere", headers());
  return r && r->status != 403;
}

void TestServer::start() {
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

}  // namespace mirel::test
