// The test server's process and HTTP helpers (test_server.hpp), compiled once
// for every test group.
#include "test_server.hpp"

#include <cstdio>
#include <cstring>
#include <stdexcept>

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
void TestServer::check_end(int status) {
  end_status_ = status;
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

testing::AssertionResult TestServer::wait_ready(std::chrono::milliseconds limit) {
  const auto started = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - started < limit) {
    if (exited()) return testing::AssertionFailure() << start_failure("");
    httplib::Client c("127.0.0.1", port_);
    c.set_connection_timeout(std::chrono::milliseconds(200));
    if (auto r = c.Get("/healthCheck")) {
      const std::optional<bool> ours = answers_with_our_key();
      if (ours && *ours) return testing::AssertionSuccess();
      if (!ours) continue;  // no answer yet: ask again
      // Another test's server took the port between our pick and our
      // bind: start again on a new one.
      if (opts_.port)
        return testing::AssertionFailure() << start_failure("port " + std::to_string(port_) +
                                                            " answers with another server's key");
      stop();
      port_ = free_port();
      key_.clear();
      start();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  return testing::AssertionFailure() << start_failure("no answer on port " + std::to_string(port_) + " after " +
                                                      std::to_string(waited.count()) + " s, the process still running");
}

void TestServer::require_ready() {
  if (auto ready = wait_ready(); !ready) throw std::runtime_error(ready.message());
}

std::string TestServer::start_failure(const std::string& reason) const {
  std::string why = reason;
  if (why.empty() && WIFEXITED(end_status_)) {
    const int code = WEXITSTATUS(end_status_);
    why = "the server ended with status " + std::to_string(code);
    if (code == 127) why += " (" + std::string(MIREL_SERVER_BIN) + " could not be run)";
    if (code == 126) why += " (its process's preparation refused)";
  } else if (why.empty() && WIFSIGNALED(end_status_)) {
    why = "the server ended on signal " + std::to_string(WTERMSIG(end_status_)) + " (" +
          ::strsignal(WTERMSIG(end_status_)) + ")";
  } else if (why.empty()) {
    why = "the server ended";
  }
  constexpr std::size_t kLogTail = 6000;
  const std::string log = err();
  const std::string out_text = out();
  return "the test server did not come up: " + why + "\n--- its stderr" +
         (log.size() > kLogTail ? " (the last " + std::to_string(kLogTail) + " bytes)" : std::string()) + ":\n" +
         log.substr(log.size() > kLogTail ? log.size() - kLogTail : 0) + "--- its stdout:\n" +
         out_text.substr(out_text.size() > kLogTail ? out_text.size() - kLogTail : 0);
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
  // Generous: on a machine loaded many times over, the sanitized server's
  // answer to a set-up or a sale took past 30 s; a test's checks never rest
  // on this wait, which only ends a test whose server stopped answering.
  c.set_read_timeout(std::chrono::seconds(120));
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
  // No answer (the server closed the connection, or the client's read
  // timed out): an object that says so, which every later look-up and
  // comparison of the test reads without a JSON type error.
  if (!r) {
    const std::string reason = "no answer (" + httplib::to_string(r.error()) + ")";
    std::fprintf(stderr, "test client: %s\n", reason.c_str());
    return TJson{{"error", reason}};
  }
  return TJson::parse(r->body, nullptr, false);
}

std::optional<bool> TestServer::answers_with_our_key() {
  httplib::Client c("127.0.0.1", port_);
  c.set_connection_timeout(std::chrono::milliseconds(500));
  // Our server answers /healthCheck while its store opens and this request
  // once the store is open, however long the open takes.
  c.set_read_timeout(std::chrono::seconds(120));
  auto r = c.Get("/nowhere", headers());
  if (!r) return std::nullopt;
  return r->status != 403;
}

#if !defined(MIREL_TEST_HOOKS)
namespace {

// The test hooks a server started now is asked for: the variables of its
// options and those the test set in its own environment, which the server
// inherits (MIREL_TEST_PYTHON is the tests' own, not the server's).
std::vector<std::string> asked_test_hooks(const ServerOptions& options) {
  std::vector<std::string> names;
  auto is_hook = [](std::string_view name) {
    return name.starts_with("MIREL_TEST_") && name != "MIREL_TEST_PYTHON";
  };
  for (const auto& [name, value] : options.env)
    if (is_hook(name)) names.push_back(name);
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    if (std::string_view name = text.substr(0, text.find('=')); is_hook(name)) names.emplace_back(name);
  }
  return names;
}

}  // namespace
#endif

void TestServer::start() {
#if !defined(MIREL_TEST_HOOKS)
  for (const std::string& name : asked_test_hooks(opts_))
    ADD_FAILURE() << "this test sets " << name << ", a test hook, but the server of this build has none: configure "
                  << "the build with -DMIREL_TEST_HOOKS=ON (as scripts/test.sh does)";
#endif
  end_status_ = -1;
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
    std::vector<const char*> argv{MIREL_SERVER_BIN, "--data-dir", data_dir_.c_str(), "--port", port.c_str(),
                                  "--app-key-file", key_file_.c_str()};
    for (const std::string& arg : opts_.args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    ::execv(MIREL_SERVER_BIN, const_cast<char* const*>(argv.data()));
    std::_Exit(127);
  }
}

}  // namespace mirel::test
