#pragma once
// A real server with a set-up shop and an unlocked session, for tests of the
// routes that need one; and direct access to that server's database for
// seeding rows that no route of the test's subject writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db_fixture.hpp"
#include "platform/credential_store.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "test_server.hpp"

namespace mirel::test {

inline constexpr const char* kFixturePin = "1234";

struct ShopSession {
  std::string token;
  std::string shopId;
  std::string ownerId;
};

inline ShopSession session_of(const TJson& reply) {
  ShopSession s;
  if (reply.is_object() && reply.value("error", TJson()) == nullptr) {
    s.token = reply.value("token", "");
    s.shopId = reply.value("shopId", "");
    s.ownerId = reply.value("userId", "");
  }
  return s;
}

// The "ms" text of an error reply (a note with the reply when it has none).
inline std::string ms_of(const TJson& reply) { return reply.value("ms", std::string("<no ms: ") + reply.dump() + ">"); }
// Success for a success reply ({"error": null, ...}); a failure says the
// reply, so a failed check shows what the server answered.
inline testing::AssertionResult ok(const TJson& reply) {
  if (reply.is_object() && reply.contains("error") && reply["error"].is_null()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the server answered " << (reply.is_discarded() ? "no JSON" : reply.dump());
}
// `piece` written `n` times (texts over a length limit).
inline std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

// First-run set-up of the server's shop; the reply logs the caller in.
inline ShopSession setup_shop(TestServer& server, const std::string& pin = kFixturePin) {
  TJson reply = server.post("/local/setup", {{"shopName", "Cửa hàng thử"}, {"pin", pin}});
  EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
  return session_of(reply);
}

// A new session on a shop set up before (for example after a restart).
inline ShopSession unlock_shop(TestServer& server, const std::string& pin = kFixturePin) {
  TJson reply = server.post("/local/unlock", {{"pin", pin}});
  EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
  return session_of(reply);
}

// The server's database key, read from its credential store.
inline std::string server_db_key(TestServer& server) {
  namespace fs = std::filesystem;
  fs::path keys = server.config_dir() / platform::kAppIdentifier / "credentials" / platform::kCredentialService;
  std::string key;
  for (const auto& entry : fs::directory_iterator(keys)) key = read_file(entry.path());
  return key;
}

// Opens the server's database in the test process. The server may be
// running: both connections share the file (write-ahead log), each write is
// seen by the other's next statement. A record-store write or a single
// statement outside a transaction takes the write lock on its own; a
// transaction of several statements (an event handed to a listener, rows
// written together) begins with Transaction::begin_immediate: a deferred one
// that read before the server committed is refused at once when it comes to
// write (SQLITE_BUSY_SNAPSHOT), whatever the busy timeout.
inline DbConn open_server_db(TestServer& server) {
  auto conn = open_encrypted(server.db_path(), server_db_key(server));
  if (!conn) ADD_FAILURE() << "cannot open the server's database: " << conn.error().text();
  // The server's own duties (statistics, checkpoints) may hold the write lock
  // for a while on a loaded machine: a test's write waits for them rather
  // than failing after the server's five seconds.
  if (conn) (void)conn->exec("PRAGMA busy_timeout=60000");
  return conn ? std::move(*conn) : DbConn();
}

// A server on a temporary folder with its shop set up and a live token. The
// server starts on a copy of the database template (place_server_db): its
// first run is the subject of the set-up and start-up tests, not of these.
struct ShopFixture {
  TempDir dir;
  std::unique_ptr<TestServer> server;
  ShopSession session;

  explicit ShopFixture(ServerOptions options = {}) {
    place_server_db(dir.path);
    start(std::move(options));
    session = setup_shop(*server);
  }

  // Stops the server and starts it again on the same data (a new clock, for
  // example); the session is renewed by unlocking.
  void restart(ServerOptions options = {}) {
    server.reset();
    start(std::move(options));
    session = unlock_shop(*server);
  }

  const std::string& token() const { return session.token; }
  TJson get(const std::string& path) { return server->get(path, session.token); }
  TJson post(const std::string& path, const TJson& body) { return server->post(path, body, session.token); }
  TJson put(const std::string& path, const TJson& body) { return server->put(path, body, session.token); }
  TJson del(const std::string& path, const TJson& body) { return server->del(path, body, session.token); }

 private:
  void start(ServerOptions options) {
    server = std::make_unique<TestServer>(dir.path, std::move(options));
    server->require_ready();  // a server that does not come up ends the test here
  }
};

}  // namespace mirel::test
