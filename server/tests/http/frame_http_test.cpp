// The frame as users meet it: start-up, layers and the frame's own routes,
// against the real server program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_server.hpp"

using namespace mirel::test;

namespace {

// These tests share one server and one folder, started before the first test and deleted after the
// last, so what one test stores is still there for the next. A new test that writes with a txid
// needs an id of its own, or it may be answered with another test's stored reply.
class FrameHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    server_ = new TestServer(dir_->path);
    ASSERT_TRUE(server_->wait_ready());
  }
  static void TearDownTestSuite() {
    // The server goes before the folder it was started on, so its data directory is not removed
    // from under it.
    delete server_;
    delete dir_;
  }
  static TempDir* dir_;
  static TestServer* server_;
};
TempDir* FrameHttp::dir_ = nullptr;
TestServer* FrameHttp::server_ = nullptr;

// Each call uses a fresh client and adds no app key: a caller that wants to pass the key check
// hands in s.headers(). POST, PUT and PATCH send an empty text body, and a method name not listed
// here goes out as OPTIONS. The result is empty when the connection fails, so check it before
// reading the response.
httplib::Result send(TestServer& s, const std::string& method, const std::string& target, httplib::Headers h = {}) {
  auto c = s.client();
  if (method == "GET") return c.Get(target, h);
  if (method == "POST") return c.Post(target, h, "", "text/plain");
  if (method == "PUT") return c.Put(target, h, "", "text/plain");
  if (method == "DELETE") return c.Delete(target, h);
  if (method == "PATCH") return c.Patch(target, h, "", "text/plain");
  return c.Options(target, h);
}

}  // namespace

TEST_F(FrameHttp, StartUpLineFoldersAndEncryptedFile) {
  auto& s = *server_;
  // The whole output is compared, so an extra line printed at start-up fails here as well as a
  // changed one.
  EXPECT_EQ(s.out(), "Mã hóa dữ liệu: SQLCipher 4.6.1 community, bộ mã trang của máy chủ\n"
                     "mirel-offline: http://127.0.0.1:" + std::to_string(s.port()) + "  (CSDL: " +
                         (s.data_dir() / "mirel.db").string() + ")\n");
  EXPECT_TRUE(fs::is_directory(s.data_dir() / "mirel-images"));
  EXPECT_TRUE(fs::is_directory(s.data_dir() / "mirel-exports"));
  EXPECT_TRUE(fs::exists(s.data_dir() / "mirel.db.lock"));

  // The file does not start with the plain SQLite header.
  std::string head = read_file(s.db_path()).substr(0, 16);
  // The length is given because the SQLite header ends in a NUL byte: built from the literal alone
  // the string would stop at 15 characters and differ from any 16 bytes read.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));

  // The key sits in a private credential file; the sqlcipher tool opens the
  // database only with it.
  auto cred_dir = s.config_dir() / "vn.mirel.offline" / "credentials" / "mirel-offline-db";
  // The credential's file name is not assumed: the folder is listed, and it must hold exactly one
  // entry.
  std::vector<fs::path> creds(fs::directory_iterator(cred_dir), {});
  ASSERT_EQ(creds.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(creds[0].c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions, here read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(cred_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  std::string key = read_file(creds[0]);
  // The text goes as it stands into the x'...' literal below, where 64 hex digits make a 32-byte
  // raw key. A trailing newline would make it 65 and fail here.
  ASSERT_EQ(key.size(), 64u);

  // The statement sits inside double quotes for the shell, so double quotes within it must arrive
  // escaped. Error output is merged in, because the refusal looked for below is an error message.
  auto run = [&](const std::string& sql) {
    std::string cmd = "sqlcipher '" + s.db_path().string() + "' \"" + sql + "\" 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
  };
  EXPECT_NE(run("SELECT value FROM LocalKV WHERE key='schemaVersion';").find("not a database"), std::string::npos);
  EXPECT_EQ(run("PRAGMA key = \\\"x'" + key + "'\\\"; SELECT value FROM LocalKV WHERE key='schemaVersion';"),
            "ok\n1\n");
}

TEST_F(FrameHttp, FrameRoutes) {
  auto& s = *server_;
  for (std::string m : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
    auto r = send(s, m, "/healthCheck", s.headers());
    ASSERT_TRUE(r) << m;
    EXPECT_EQ(r->status, 200) << m;
    EXPECT_EQ(r->body, R"({"status":"ok"})") << m;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json");
  }
  auto r = send(s, "POST", "/errorNetwork", s.headers());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"error":null})");
  r = send(s, "GET", "/errorNetwork", s.headers());
  EXPECT_EQ(r->status, 405);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(r->get_header_value("allow"), "POST");
  r = send(s, "GET", "/worker/v2/status", s.headers());
  EXPECT_EQ(r->body, R"({"error":null,"supported":false})");
  // Unknown paths, trailing slash, case: 404 with an empty body.
  for (std::string p : {"/nowhere", "/healthCheck/", "/healthcheck", "/worker/v2/status/x"}) {
    // The app key is sent so that the 404 comes from routing; without it the key check would
    // answer 403 first.
    r = send(s, "GET", p, s.headers());
    EXPECT_EQ(r->status, 404) << p;
    EXPECT_EQ(r->body, "") << p;
  }
}

TEST_F(FrameHttp, AppKeyCheck) {
  auto& s = *server_;
  const std::string key = s.key();
  std::string upper = key;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string target;
    httplib::Headers headers;
    int status;
  };
  const std::string refusal = R"({"error":"ERROR","ms":"Yêu cầu không đến từ app Quokla"})";
  // A readable header decides alone, and without one the first query piece named exactly k counts.
  // So a bad header beside the right k gives 403, while the bytes \xc3\xa9, not being ASCII, leave
  // the decision to k and give 200. The last three rows show that the exemption needs the slash
  // after /media: with it the request passes the key check and ends in 404.
  std::vector<Case> cases = {
      {"no key", "/healthCheck", {}, 403},
      {"header", "/healthCheck", {{"x-app-key", key}}, 200},
      {"header name case", "/healthCheck", {{"X-App-Key", key}}, 200},
      {"query k", "/healthCheck?k=" + key, {}, 200},
      {"k as second piece", "/healthCheck?a=1&k=" + key, {}, 200},
      {"first k counts", "/healthCheck?k=bad&k=" + key, {}, 403},
      {"K upper", "/healthCheck?K=" + key, {}, 403},
      {"kk", "/healthCheck?kk=" + key, {}, 403},
      {"wrong header beats right k", "/healthCheck?k=" + key, {{"x-app-key", "bad"}}, 403},
      {"non-ascii header falls back to k", "/healthCheck?k=" + key, {{"x-app-key", "\xc3\xa9"}}, 200},
      {"63 chars", "/healthCheck", {{"x-app-key", key.substr(0, 63)}}, 403},
      {"65 chars", "/healthCheck", {{"x-app-key", key + "a"}}, 403},
      {"upper case key", "/healthCheck", {{"x-app-key", upper}}, 403},
      {"/media without slash", "/media", {}, 403},
      {"/mediafile.png", "/mediafile.png", {}, 403},
      {"/media/ is exempt", "/media/0123456789abcdef0123456789abcdef.png", {}, 404},
  };
  for (const auto& c : cases) {
    auto r = send(s, "GET", c.target, c.headers);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name;
    if (c.status == 403) { EXPECT_EQ(r->body, refusal) << c.name; }
  }
}

TEST_F(FrameHttp, CrossOriginPolicy) {
  auto& s = *server_;
  // A browser's preflight cannot carry the app key header, so this one is sent without it and must
  // still get 200 rather than the key refusal.
  auto r = send(s, "OPTIONS", "/sellOrder/create", {{"Origin", "http://example.test"}, {"Access-Control-Request-Method", "POST"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(r->get_header_value("access-control-allow-origin"), "*");
  EXPECT_EQ(r->get_header_value("access-control-allow-methods"), "*");
  EXPECT_EQ(r->get_header_value("access-control-allow-headers"), "*");
  r = send(s, "GET", "/healthCheck", s.headers());
  EXPECT_EQ(r->get_header_value("access-control-allow-origin"), "*");
  EXPECT_EQ(r->get_header_value("vary"), "origin, access-control-request-method, access-control-request-headers");
  // Refusals carry the headers too.
  r = send(s, "GET", "/healthCheck");
  // Without this header a page from another origin could not read the body of the 403.
  EXPECT_EQ(r->get_header_value("access-control-allow-origin"), "*");
}

TEST_F(FrameHttp, RequiredQueryParameters) {
  auto& s = *server_;
  const std::string refusal = R"({"error":"validate","ms":"Dữ liệu không hợp lệ"})";
  struct Case {
    std::string target;
    bool refused;
  };
  // A parameter that is missing, empty, without a value or spelled in another case is refused. The
  // last two rows differ from the checked path by a slash and by a capital, and the check leaves
  // them alone.
  std::vector<Case> cases = {
      {"/paybook/remain", true},
      {"/paybook/remain?contactId=", true},
      {"/paybook/remain?ContactId=1", true},
      {"/paybook/remain?contactId", true},
      {"/paybook/remain?contactId=1", false},
      {"/accounting/s2dDetail?taxTimeKey=1", true},
      {"/accounting/s2dDetail?productId=2&taxTimeKey=1", false},
      {"/paybook/remain/", false},
      {"/Paybook/remain", false},
  };
  for (const auto& c : cases) {
    auto r = send(s, "GET", c.target, s.headers());
    ASSERT_TRUE(r) << c.target;
    if (c.refused) {
      EXPECT_EQ(r->status, 200) << c.target;
      EXPECT_EQ(r->body, refusal) << c.target;
    } else {
      // The refusal itself has status 200, so the body tells the two apart; whatever else the
      // route answers is accepted here.
      EXPECT_NE(r->body, refusal) << c.target;
    }
  }
  // A refused write with a txid is stored and replayed.
  auto h = s.headers();
  h.emplace("txid", "req-params-1");
  // taxTimeKey stands in the JSON body and the request is still refused: the check reads the
  // query.
  auto first = s.client().Put("/accounting/taxSetting", h, R"({"taxTimeKey":"2026"})", "application/json");
  EXPECT_EQ(first->body, refusal);
  // This request does carry the parameter, so it would pass the check if it ran. Getting the
  // refusal again shows that the stored answer is found by the txid although query and body have
  // changed.
  auto again = s.client().Put("/accounting/taxSetting?taxTimeKey=2026", h, "{}", "application/json");
  EXPECT_EQ(again->body, refusal);
}

TEST_F(FrameHttp, TxidReplayOverHttp) {
  auto& s = *server_;
  auto h = s.headers();
  h.emplace("txid", "tx-http-1");
  auto a = s.client().Post("/errorNetwork", h, "", "text/plain");
  auto b = s.client().Post("/errorNetwork", h, "", "text/plain");
  EXPECT_EQ(a->body, b->body);
  // The 404 of an unknown path is not JSON: never stored, so a repeat with
  // the same id runs again (and is not refused as still running).
  h = s.headers();
  // The headers are a multimap, so they were taken afresh above: adding to the old ones would send
  // both txids.
  h.emplace("txid", "tx-http-2");
  EXPECT_EQ(s.client().Post("/nowhere", h, "", "text/plain")->status, 404);
  EXPECT_EQ(s.client().Post("/nowhere", h, "", "text/plain")->status, 404);
}

// ---- servers of their own ----

TEST(FrameStartUp, SecondInstanceGetsErrorModeAndLeavesDataAlone) {
  TempDir dir;
  TestServer first(dir.path);
  ASSERT_TRUE(first.wait_ready());
  auto before = read_file(first.db_path());
  // The first server must be ready before this one starts on the same folder, or it would be open
  // which of them gets the store. The second becomes ready too, since error mode also listens.
  TestServer second(dir.path);
  ASSERT_TRUE(second.wait_ready());
  const std::string body =
      R"({"error":"ERROR","ms":"Không mở được dữ liệu: Dữ liệu đang được một phiên Mirel khác sử dụng. Hãy đóng phiên đó rồi mở lại."})";
  for (std::string m : {"GET", "POST", "PUT", "DELETE"}) {
    for (std::string p : {"/healthCheck", "/sellOrder/create", "/nowhere"}) {
      auto r = send(second, m, p);  // no app key needed in this mode
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, 200) << m << p;
      EXPECT_EQ(r->body, body) << m << p;
    }
  }
  // OPTIONS is the exception in error mode: it keeps its empty 200.
  auto pre = send(second, "OPTIONS", "/healthCheck");
  EXPECT_EQ(pre->status, 200);
  EXPECT_EQ(pre->body, "");
  // No start-up line of an open store: the error mode's own, naming where it answers.
  EXPECT_EQ(second.out(), "mirel-offline (chế độ lỗi): http://127.0.0.1:" + std::to_string(second.port()) +
                              "  (CSDL: " + second.db_path().string() + ")\n");
  EXPECT_NE(second.err().find("Không mở được dữ liệu: Dữ liệu đang được"), std::string::npos);
  // The first instance still serves.
  EXPECT_EQ(send(first, "GET", "/healthCheck", first.headers())->status, 200);
}

TEST(FrameStartUp, PortTakenLeavesTheStoreUntouched) {
  TempDir dir;
  TestServer first(dir.path);
  ASSERT_TRUE(first.wait_ready());
  TempDir other;
  ServerOptions o;
  // The folders differ and the port is shared, so the port is what stops the second server, not
  // the lock on the data.
  o.port = first.port();
  TestServer second(other.path, o);
  // The wait is for the exit, at most 100 times 50 ms, or five seconds.
  for (int i = 0; i < 100 && !second.exited(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(second.exited());
  // Searching backwards from position 0 can match at the start alone, so this asks whether the
  // text begins with the prefix.
  EXPECT_EQ(second.err().rfind("Server nội bộ lỗi: ", 0), 0u) << second.err();
  // Neither file may exist, which holds the server to taking its port before it opens the store.
  EXPECT_FALSE(fs::exists(other.path / "data" / "mirel.db.lock"));
  EXPECT_FALSE(fs::exists(other.path / "data" / "mirel.db"));
}

TEST(FrameStartUp, RequestLogOnlyWithExactlyOne) {
  for (std::string value : {"1", "true", ""}) {
    TempDir dir;
    ServerOptions o;
    // An empty value leaves the variable out of the options instead of setting it to an empty
    // text.
    if (!value.empty()) o.env["MIREL_LOG"] = value;
    TestServer s(dir.path, o);
    ASSERT_TRUE(s.wait_ready());
    send(s, "GET", "/nowhere?x=1", s.headers());
    send(s, "GET", "/healthCheck?k=" + s.key());
    send(s, "GET", "/healthCheck?a=1&k=wrongkey");
    s.client().Post("/paybook/remain?k=" + s.key(), R"({"a":1})", "application/json");
    // The server is stopped before its log is read, so that the lines of the last request are in
    // it.
    s.stop();
    std::string err = s.err();
    if (value == "1") {
      EXPECT_NE(err.find("[404] GET /nowhere?x=1\n"), std::string::npos) << err;
      // The app key never reaches the log.
      EXPECT_EQ(err.find(s.key()), std::string::npos) << err;
      // The wrong key is masked as well, so masking goes by the name k and not by comparing with
      // the real key; a=1 stays readable.
      EXPECT_NE(err.find("[ERR] GET /healthCheck?a=1&k=*** -> \"ERROR\" \"Yêu cầu không đến từ app Quokla\"\n"),
                std::string::npos)
          << err;
      // The key is right here and contactId is missing, so this is the parameter refusal. It is
      // logged as an error despite its status 200, with the request body on a line of its own.
      EXPECT_NE(err.find("[ERR] POST /paybook/remain?k=*** -> \"validate\" \"Dữ liệu không hợp lệ\"\n      body: {\"a\":1}\n"),
                std::string::npos)
          << err;
    } else {
      EXPECT_EQ(err, "") << value;
    }
  }
}
