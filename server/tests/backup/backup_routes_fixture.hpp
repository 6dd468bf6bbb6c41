#pragma once
// A server with a shop of PIN 1234 for the tests of backup and restore
// through HTTP, and what they look at: the folders, the sessions, the
// leftovers of a restore.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "backup_archive.hpp"
#include "state_fixture.hpp"
#include "test_server.hpp"

namespace mirel::test {

// Sets the declared uncompressed size of the entry `name` in its local and
// central headers.
inline void declare_size(std::string& zip, const std::string& name, std::uint32_t size) {
  for (const auto& [sig, field, name_at] : {std::tuple{std::string("PK\x03\x04", 4), 22, 30},
                                            std::tuple{std::string("PK\x01\x02", 4), 24, 46}}) {
    for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 1)) {
      if (zip.compare(at + name_at, name.size(), name) != 0) continue;
      for (int i = 0; i < 4; ++i) zip[at + field + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
  }
}

// The whole reply to a request head and the first `sent` bytes of its body,
// the connection's sending side closed after them.
inline std::string reply_to_cut_upload(int port, const std::string& head, const std::string& sent) {
  const int fd = connect_loopback(port, 60);
  if (fd < 0) return {};
  std::string got;
  if (send_all(fd, head + sent)) {
    ::shutdown(fd, SHUT_WR);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return got;
}

class BackupRoutes : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }
  // Starts the server with `env` beside the short lock-out, and sets up a
  // shop of PIN 1234.
  void start(const std::map<std::string, std::string>& env) {
    ServerOptions o;
    o.env = env;
    o.env["MIREL_TEST_UNLOCK_LOCKOUT_MS"] = "300";
    server = std::make_unique<TestServer>(dir.path, o);
    ASSERT_TRUE(server->wait_ready()) << server->err();
    TJson made = server->post("/local/setup", {{"shopName", "Tiệm"}, {"pin", "1234"}});
    ASSERT_EQ(made["error"], nullptr) << made.dump();
    token = made["token"];
    shop_id = made["shopId"];
  }
  fs::path images() const { return server->data_dir() / "mirel-images"; }
  fs::path exports() const { return server->data_dir() / "mirel-exports"; }
  fs::path backups() const { return server->data_dir() / "mirel-backups"; }
  fs::path identity_file() const { return server->config_dir() / "vn.mirel.offline" / "backup-identity.txt"; }
  // Unlocks into `token`; gives the unlocked shop (empty when refused).
  std::string unlock(const std::string& pin) {
    TJson r = server->post("/local/unlock", {{"pin", pin}});
    if (!r["error"].is_null()) return {};
    token = r["token"];
    return r["shopId"];
  }
  bool live(const std::string& t) { return server->get("/shop/active", t)["error"].is_null(); }
  bool has_shop() { return server->get("/local/status")["hasShop"] == true; }
  // Makes a backup; gives the file's bytes.
  std::string make_backup() {
    TJson r = server->post("/local/backup", TJson::object(), token);
    EXPECT_EQ(r["error"], nullptr) << r.dump();
    return file_bytes(exports() / r["fileName"].get<std::string>());
  }
  std::string archive_of(const std::string& backup) { return test::archive_of(backup, identity_file()); }
  std::string to_server_key(const std::string& archive) { return sealed_backup(archive, identity_file()); }
  TJson restore(const std::string& body, const std::string& pin = "1234", const std::string& password_hex = "") {
    auto h = server->headers(token);
    h.emplace("pin", pin);
    if (!password_hex.empty()) h.emplace("backup-password-hex", password_hex);
    auto r = server->client().Post("/local/restore", h, body, "application/octet-stream");
    return TestServer::parse(r);
  }
  // The head of a restore of `length` bytes with `pin`, on a connection that
  // closes after it.
  std::string restore_head(std::size_t length, const std::string& pin = "1234") const {
    return "POST /local/restore HTTP/1.1\r\nHost: x\r\nx-app-key: " + server->key() + "\r\ntoken: " + token +
           "\r\npin: " + pin + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  }
  std::set<std::string> safety_snapshots() {
    std::set<std::string> out;
    for (const auto& n : folder_names(backups()))
      if (n.starts_with("truoc-khoi-phuc-")) out.insert(n);
    return out;
  }
  std::set<std::string> staging_folders() {
    std::set<std::string> out;
    for (const auto& n : folder_names(exports()))
      if (n.starts_with("restore-") || n.starts_with("snapshot-") || n.starts_with("upload-")) out.insert(n);
    return out;
  }

  TempDir dir;
  std::unique_ptr<TestServer> server;
  std::string token, shop_id;
};

}  // namespace mirel::test
