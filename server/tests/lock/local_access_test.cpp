// The PIN, the unlock throttle and session tokens: the stored PIN form and the
// throttle's rules directly, the routes through the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "lock/pin.hpp"
#include "lock/throttle.hpp"
#include "store/kv.hpp"
#include "store/open.hpp"
#include "test_server.hpp"

using namespace mirel;
using mirel::test::ServerOptions;
using mirel::test::TempDir;
using mirel::test::TestServer;
using mirel::test::TJson;
using namespace std::chrono_literals;

namespace {

const TJson kOk = TJson{{"error", nullptr}};
const TJson kNotAuth = TJson{{"error", "not auth"}};
// The form of a refusal with a text: a fixed `error` word and the message in `ms`. Tests compare
// whole replies with it, so an extra field would fail too.
TJson coded(const std::string& message) { return TJson{{"error", "ERROR"}, {"ms", message}}; }
const TJson kDeny = coded("Mã PIN không đúng");
const TJson kWrongCurrent = coded("Mã PIN hiện tại không đúng");
const TJson kPinFormat = coded("Mã PIN gồm 4-8 chữ số");
TJson locked(int seconds) { return coded("Nhập sai quá 5 lần, thử lại sau " + std::to_string(seconds) + " giây"); }

// ---- the stored PIN ----

class StoredPin : public ::testing::Test {
 protected:
  // Only the LocalKV table is made, by hand, as the PIN functions need nothing else of a store.
  void SetUp() override {
    auto opened = open_encrypted(dir.path / "pin.db", random_hex_key());
    ASSERT_TRUE(opened) << opened.error().text();
    conn = std::move(*opened);
    ASSERT_TRUE(conn.exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT)"));
  }
  // A missing row and an empty value both read as "" here, so the check after the removal calls
  // kv_get itself.
  std::string stored() { return kv_get(conn, "pinHash").value().value_or(""); }
  // Declared before the connection, so it is destroyed after it: the database closes while its
  // folder is still there.
  TempDir dir;
  DbConn conn;
};

TEST_F(StoredPin, SaltedHashVerifiesAndNeverHoldsThePin) {
  EXPECT_TRUE(verify_pin(conn, "anything").value()) << "no PIN stored: every PIN matches";

  ASSERT_TRUE(store_pin_hash(conn, "0123"));
  const std::string first = stored();
  // 32 hex digits of salt, a colon and 64 of hash make 97 characters, so the hash starts at
  // position 33. It is taken over the salt's text, a colon and the PIN.
  ASSERT_EQ(first.size(), 97u);
  EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}:[0-9a-f]{64}")));
  EXPECT_EQ(first.substr(33), sha256_hex(first.substr(0, 32) + ":0123"));
  EXPECT_TRUE(verify_pin(conn, "0123").value());
  // "123" shows that PINs are compared as text, since as numbers it would equal "0123". Spaces are
  // not trimmed, and an empty PIN does not match a stored one.
  for (const char* wrong : {"123", "0123 ", " 0123", "01234", ""}) EXPECT_FALSE(verify_pin(conn, wrong).value()) << wrong;

  ASSERT_TRUE(store_pin_hash(conn, "0123"));
  EXPECT_NE(stored(), first) << "a new salt each time";
  EXPECT_TRUE(verify_pin(conn, "0123").value());

  // Upper-case digits never match; a value without a colon matches nothing.
  std::string upper = first;
  // Starts after the colon: the salt goes into the hash, so changing its case would make the check
  // fail for another reason.
  for (std::size_t i = 33; i < upper.size(); ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  ASSERT_TRUE(kv_set(conn, "pinHash", upper));
  EXPECT_FALSE(verify_pin(conn, "0123").value());
  // A malformed value counts as a PIN that nothing matches, not as no PIN, which would let every
  // PIN in.
  ASSERT_TRUE(kv_set(conn, "pinHash", "no-colon"));
  EXPECT_FALSE(verify_pin(conn, "0123").value());

  ASSERT_TRUE(remove_pin_hash(conn));
  EXPECT_FALSE(kv_get(conn, "pinHash").value());
  EXPECT_TRUE(verify_pin(conn, "9999").value());
}

// ---- the throttle's rules, on an injected clock ----

TEST(UnlockThrottleRules, FiveFailuresLockOutAndSecondsRoundUp) {
  UnlockThrottle t;
  // The time is an argument of both functions, so the test moves through a 30 s lock-out without
  // waiting.
  const auto t0 = std::chrono::steady_clock::time_point{} + 1000s;
  for (int i = 0; i < 4; ++i) note_pin_result(t, false, t0, 30s);
  EXPECT_EQ(t.failures, 4u);
  // A true status means that no lock-out is running; four failures are still allowed.
  EXPECT_TRUE(lockout_status(t, t0));
  note_pin_result(t, false, t0, 30s);
  EXPECT_EQ(t.failures, 0u) << "the count restarts when a lock-out begins";
  ASSERT_TRUE(t.locked_until);

  struct Case {
    std::chrono::milliseconds elapsed;
    int seconds;
  } cases[] = {{1ms, 30}, {600ms, 30}, {1001ms, 29}, {29800ms, 1}, {29999ms, 1}, {0ms, 31}};
  for (const auto& c : cases) {
    auto s = lockout_status(t, t0 + c.elapsed);
    ASSERT_FALSE(s) << c.elapsed.count();
    EXPECT_EQ(s.error().code(), "LOGIN_LOCKED");
    EXPECT_EQ(s.error().message(), "Nhập sai quá 5 lần, thử lại sau " + std::to_string(c.seconds) + " giây")
        << c.elapsed.count();
  }
  EXPECT_TRUE(lockout_status(t, t0 + 30s)) << "over when the instant is reached";

  // A correct PIN clears both the count and the lock-out.
  note_pin_result(t, false, t0 + 31s, 30s);
  note_pin_result(t, true, t0 + 32s, 30s);
  EXPECT_EQ(t.failures, 0u);
  EXPECT_FALSE(t.locked_until);
}

// ---- the routes ----

class LocalAccess : public ::testing::Test {
 protected:
  // Each test calls this first, with its own options; the other helpers use `server`, which is
  // null until then.
  void start(ServerOptions opts = {}) {
    server = std::make_unique<TestServer>(dir.path, std::move(opts));
    ASSERT_TRUE(server->wait_ready()) << server->err();
  }
  // Sets the shop up with the PIN; gives the set-up reply.
  TJson setup(const std::string& pin = "1234") {
    TJson reply = server->post("/local/setup", {{"shopName", "Tiệm"}, {"pin", pin}});
    EXPECT_EQ(reply["error"], nullptr) << reply.dump();
    return reply;
  }
  TJson unlock(const std::string& pin) { return server->post("/local/unlock", {{"pin", pin}}); }
  TJson change_pin(const std::string& token, const std::string& current, const std::string& next) {
    return server->post("/local/changePin", {{"currentPin", current}, {"newPin", next}}, token);
  }
  // Sends the body and content type just as given, for requests that the JSON helpers cannot make.
  httplib::Result post_raw(const std::string& path, const std::string& body, const char* type,
                           const std::string& token = {}) {
    return server->client().Post(path, server->headers(token), body, type);
  }
  // Asks a route that needs a session, so it tells whether the server still takes the token.
  bool session_live(const std::string& token) { return server->get("/shop/active", token)["error"].is_null(); }

  // Declared before the server, so the server is destroyed first and the folder outlives it.
  TempDir dir;
  std::unique_ptr<TestServer> server;
};

TEST_F(LocalAccess, UnlockIssuesTokens) {
  // With the request log on, so that the check below covers it too.
  ServerOptions logged;
  logged.env["MIREL_LOG"] = "1";
  start(logged);
  // Eight digits, the longest PIN allowed, make it unlikely that the search of the output below
  // hits other digits by chance.
  const std::string pin = "80417263";
  // Before set-up every unlock is refused the same way and never counts.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(unlock(pin), coded("Chưa thiết lập cửa hàng"));
  TJson created = setup(pin);
  const std::string owner_id = created["userId"];

  TJson reply = unlock(pin);
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  std::vector<std::string> keys;
  // The names are collected in the reply's order, so the comparison below fixes their order as
  // well as the set.
  for (const auto& [k, v] : reply.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"error", "token", "shopId", "userId", "freshToken", "expiresIn"}));
  EXPECT_TRUE(std::regex_match(reply["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(reply["shopId"], created["shopId"]);
  EXPECT_EQ(reply["userId"], owner_id);
  EXPECT_EQ(reply["freshToken"], "");
  EXPECT_EQ(reply["expiresIn"], 315360000);
  EXPECT_NE(reply["token"], created["token"]);
  EXPECT_TRUE(session_live(reply["token"]));
  EXPECT_TRUE(session_live(created["token"])) << "unlocking again leaves older tokens live";

  // The PIN is compared exactly as sent.
  EXPECT_EQ(unlock(" " + pin), kDeny);
  EXPECT_EQ(unlock(pin + " "), kDeny);
  EXPECT_EQ(unlock(""), kDeny);
  EXPECT_EQ(unlock("4321"), kDeny);
  EXPECT_EQ(unlock(pin)["error"], nullptr) << "four wrong, then right: no lock-out";
  // With the four above this makes eight wrong PINs and still no lock-out, because the right one
  // between them set the count back to zero.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unlock("9999"), kDeny);
  EXPECT_EQ(unlock(pin)["error"], nullptr);

  // Bodies refused before the handler runs leave the throttle alone.
  for (int i = 0; i < 6; ++i) {
    auto r = post_raw("/local/unlock", R"({"pin":80417263})", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422);
    EXPECT_TRUE(r->body.starts_with("Failed to deserialize the JSON body into the target type: ")) << r->body;
  }
  auto missing = post_raw("/local/unlock", R"({"code":"80417263"})", "application/json");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 422);
  auto untyped = post_raw("/local/unlock", R"({"pin":"80417263"})", "text/plain");
  ASSERT_TRUE(untyped);
  EXPECT_EQ(untyped->status, 415);
  auto broken = post_raw("/local/unlock", R"({"pin":)", "application/json");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->status, 400);
  EXPECT_EQ(unlock(pin)["error"], nullptr);

  // The PIN never shows in an answer or in the server's output.
  EXPECT_NE(server->err().find("/local/unlock"), std::string::npos) << "failed unlocks were logged";
  EXPECT_EQ(server->out().find(pin), std::string::npos);
  EXPECT_EQ(server->err().find(pin), std::string::npos);
}

TEST_F(LocalAccess, LockLogoutAndFreshToken) {
  start();
  setup();
  // Three sessions of the same owner: `a` ends by lock, `b` by logout, and `c` must outlive both.
  const std::string a = unlock("1234")["token"], b = unlock("1234")["token"], c = unlock("1234")["token"];

  EXPECT_EQ(server->post("/local/lock", TJson::object()), kOk) << "no token header";
  // An unknown token gets the same answer as a live one, so the reply does not tell whether the
  // session existed.
  EXPECT_EQ(server->post("/local/lock", TJson::object(), std::string(64, 'a')), kOk) << "a token not in the set";
  auto bare = server->client().Post("/local/lock", server->headers(), "", "text/plain");
  ASSERT_TRUE(bare);
  EXPECT_EQ(TJson::parse(bare->body), kOk) << "no body is read";

  EXPECT_EQ(server->post("/local/lock", TJson::object(), a), kOk);
  EXPECT_EQ(server->get("/shop/active", a), kNotAuth);
  // The current PIN is right and the new one well formed, so only the ended session can cause this
  // refusal.
  EXPECT_EQ(change_pin(a, "1234", "5678"), kNotAuth);
  EXPECT_EQ(server->post("/local/lock", TJson::object(), a), kOk) << "locking twice is no error";
  EXPECT_TRUE(session_live(b));

  EXPECT_EQ(server->post("/user/logout", TJson::object(), b), kOk);
  EXPECT_EQ(server->get("/shop/active", b), kNotAuth);
  EXPECT_TRUE(session_live(c));

  // The answer is "not auth" even for a live token, just as it is without one.
  EXPECT_EQ(server->post("/auth/freshToken", TJson::object(), c), kNotAuth);
  EXPECT_EQ(server->post("/auth/freshToken", TJson::object()), kNotAuth);
  EXPECT_TRUE(session_live(c)) << "freshToken leaves the token live";
}

TEST_F(LocalAccess, ChangePin) {
  start();
  const std::string token = setup()["token"];

  // Without a session nothing else is looked at, not even the body.
  EXPECT_EQ(change_pin("", "1234", "5678"), kNotAuth);
  // With a session, the wrong content type or the bad body would give an error status; here both
  // get 200 and "not auth", so the session is checked first.
  for (const char* type : {"text/plain", "application/json"}) {
    auto r = post_raw("/local/changePin", R"({"currentPin":1})", type);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(TJson::parse(r->body), kNotAuth);
  }
  auto typed = post_raw("/local/changePin", R"({"currentPin":"1234"})", "application/json", token);
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->status, 422);

  // The new PIN's form is checked before the current PIN.
  for (const char* bad : {"12a4", "123", "123456789", "１２３４"}) {
    EXPECT_EQ(change_pin(token, "1234", bad), kPinFormat) << bad;
    EXPECT_EQ(change_pin(token, "0000", bad), kPinFormat) << bad;
  }
  EXPECT_EQ(change_pin(token, "0000", "5678"), kWrongCurrent);
  // The loop sent four wrong current PINs and the line above a fifth. That this unlock works shows
  // that the four refused for the new PIN's form were not counted.
  EXPECT_EQ(unlock("1234")["error"], nullptr) << "the old PIN still unlocks";

  EXPECT_EQ(change_pin(token, "1234", "56789012"), kOk);
  EXPECT_EQ(unlock("1234"), kDeny);
  EXPECT_EQ(unlock("56789012")["error"], nullptr);
  EXPECT_TRUE(session_live(token)) << "a PIN change ends no session";

  // An empty new PIN removes the PIN: then any PIN unlocks and is current.
  EXPECT_EQ(change_pin(token, "56789012", ""), kOk);
  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", true}, {"hasPin", false}}));
  EXPECT_EQ(unlock("no pin at all")["error"], nullptr);
  EXPECT_EQ(change_pin(token, "whatever", "4321"), kOk);
  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", true}, {"hasPin", true}}));
  EXPECT_EQ(unlock("4321")["error"], nullptr);
}

TEST_F(LocalAccess, FiveWrongPinsLockOutForThirtySeconds) {
  start();
  const std::string token = setup()["token"];
  // The fifth wrong PIN still gets the plain refusal; it starts the lock-out, which the next
  // request is the first to meet.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(unlock("0000"), kDeny) << i;
  // The message stays at 30 during the first second of the lock-out, so these requests must follow
  // quickly.
  EXPECT_EQ(unlock("1234"), locked(30)) << "even the right PIN is refused";
  EXPECT_EQ(unlock("0000"), locked(30));
  // The current PIN is right here, so the throttle is asked before the PIN is compared.
  EXPECT_EQ(change_pin(token, "1234", "5678"), locked(30)) << "a PIN change honours the lock-out";
  EXPECT_EQ(unlock("5678"), locked(30)) << "and changed nothing";
}

// MIREL_TEST_UNLOCK_LOCKOUT_MS shortens the lock-out so recovery can be seen.
constexpr auto kShortLockout = 400ms;
// The variable goes into the server's environment and must be set before it starts. With at most
// 400 ms left, the whole seconds are 0, plus one gives 1: hence locked(1) in the tests below.
ServerOptions short_lockout() {
  ServerOptions o;
  o.env["MIREL_TEST_UNLOCK_LOCKOUT_MS"] = std::to_string(kShortLockout.count());
  return o;
}

TEST_F(LocalAccess, LockOutEndsAndTheCountRestarts) {
  start(short_lockout());
  setup();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(unlock("0000"), kDeny) << i;
  EXPECT_EQ(unlock("1234"), locked(1));
  // The extra 100 ms puts the next request clearly past the end of the lock-out.
  std::this_thread::sleep_for(kShortLockout + 100ms);
  EXPECT_EQ(unlock("1234")["error"], nullptr);
  EXPECT_EQ(unlock("0000"), kDeny) << "one wrong PIN after the lock-out does not lock";
  EXPECT_EQ(unlock("1234")["error"], nullptr);

  // Wrong PINs far apart add up: the count does not decay.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unlock("0000"), kDeny);
  std::this_thread::sleep_for(kShortLockout + 100ms);
  // The fifth failure, though the four before it are older than a whole lock-out; it locks, as the
  // next line shows.
  EXPECT_EQ(unlock("0000"), kDeny);
  EXPECT_EQ(unlock("1234"), locked(1));
}

TEST_F(LocalAccess, WrongCurrentPinsCountInTheUnlockThrottle) {
  start(short_lockout());
  const std::string token = setup()["token"];
  // The change route feeds the same count as unlocking, so the fifth wrong current PIN shuts both
  // routes.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(change_pin(token, "0000", "5678"), kWrongCurrent) << i;
  EXPECT_EQ(change_pin(token, "1234", "5678"), locked(1)) << "a session cannot guess on";
  EXPECT_EQ(unlock("1234"), locked(1));
  std::this_thread::sleep_for(kShortLockout + 100ms);

  // Guesses at both routes add up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(unlock("0000"), kDeny);
  // Three failed unlocks and two failed changes make five.
  EXPECT_EQ(change_pin(token, "0000", "5678"), kWrongCurrent);
  EXPECT_EQ(change_pin(token, "0000", "5678"), kWrongCurrent);
  EXPECT_EQ(unlock("1234"), locked(1));
  std::this_thread::sleep_for(kShortLockout + 100ms);

  // A right current PIN clears the count like a right unlock does.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unlock("0000"), kDeny);
  EXPECT_EQ(change_pin(token, "1234", "5678"), kOk);
  // Had the change not cleared the count, this would be the fifth failure and the unlock below
  // would be locked out.
  EXPECT_EQ(unlock("0000"), kDeny);
  EXPECT_EQ(unlock("5678")["error"], nullptr);
}

}  // namespace
