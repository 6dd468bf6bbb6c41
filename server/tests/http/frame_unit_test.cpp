// Rules of the frame that are easier to pin down in process: reply bodies,
// the de-duplication clock, body readers and limits, the session check.
#include <gtest/gtest.h>

#include "http/app_router.hpp"
#include "http/layers.hpp"
#include "http/readers.hpp"
#include "http/request_bytes.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "store/kv.hpp"

using namespace mirel;

namespace {

// Builds a request in process, with no connection behind it. Path and target get the same text and
// nothing is split off as a query, so a test that needs one sets has_query and query itself.
Request make_request(std::string method, std::string path, std::string body = {},
                     std::vector<std::pair<std::string, std::string>> headers = {}) {
  Request r;
  r.method = std::move(method);
  r.path = path;
  r.target = path;
  r.headers = std::move(headers);
  // Only a starting value: the router test sends 21 bytes through this same helper and expects
  // 413, so the app has to put a route's own limit in its place.
  r.body_limit = kDefaultBodyLimit;
  // The body arrives in small chunks, as from a connection.
  r.pump = [body](const std::function<bool(const char*, std::size_t)>& sink) {
    // A 21-byte body arrives as 7, 7 and 7, so a limit of 20 is crossed only by the third chunk.
    // An empty body never calls the sink and still counts as read. The lambda holds its own copy
    // of the body, because the request outlives this call.
    for (std::size_t i = 0; i < body.size(); i += 7)
      if (!sink(body.data() + i, std::min<std::size_t>(7, body.size() - i))) return false;
    return true;
  };
  return r;
}

}  // namespace

// Bodies are compared as dumped text, so the order of keys is checked as well: "error" has to come
// first.
TEST(Replies, Bodies) {
  EXPECT_EQ(dump_json(ok_body(Json{{"notifies", Json::array()}})), R"({"error":null,"notifies":[]})");
  // A payload that is not an object has no keys to merge, so it is dropped and the bare success
  // body remains.
  EXPECT_EQ(dump_json(ok_body(Json::array({1, 2}))), R"({"error":null})");
  // An "error" in the payload replaces the default null and still moves to the front, though it
  // was given after "a".
  EXPECT_EQ(dump_json(ok_body(Json{{"a", 1}, {"error", "x"}})), R"({"error":"x","a":1})");
  EXPECT_EQ(dump_json(error_body("NOT_EXIST_ORDER")), R"({"error":"ERROR","ms":"Không tồn tại đơn hàng"})");
  // An empty message counts as none given, so the code's own text is used; an unknown code, next,
  // gets a general text.
  EXPECT_EQ(dump_json(error_body("INVALID_DATA", "")), R"({"error":"ERROR","ms":"Dữ liệu chưa hợp lệ"})");
  EXPECT_EQ(dump_json(error_body("NO_SUCH_CODE")), R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})");
  // A message passed in replaces the code's text, but the help link tied to this code is still
  // added.
  Json with_link = error_body("CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY", "Số tiền không hợp lệ");
  EXPECT_EQ(with_link["ms"], "Số tiền không hợp lệ");
  EXPECT_TRUE(with_link.contains("errorHelpLink"));
  EXPECT_EQ(with_link.begin().key(), "error");

  EXPECT_EQ(error_response(ApiError::not_auth()).body, R"({"error":"not auth"})");
  // The detail of a database error goes to stderr only. The capture has to start before the
  // response is built, since building it writes the line; the client gets status 200 and the same
  // general text as for an unknown code.
  testing::internal::CaptureStderr();
  Response db = error_response(ApiError::db(DbError{1, "disk I/O error"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DB_ERROR: disk I/O error\n");
  EXPECT_EQ(db.status, 200);
  EXPECT_EQ(db.body, R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})");
}

// The handler numbers its runs, so a replay shows as an old number and a fresh run as the next
// one. The clock is a local variable the layer reads by reference, so expiry is tested without
// sleeping.
TEST(TxidLayer, ReplayRefusalAndExpiry) {
  auto state = std::make_shared<AppState>();
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  Layer layer = txid_layer(state, [&] { return now; });
  int runs = 0;
  std::function<Response(Request&)> inner_hook;
  Next handler = [&](Request& req) -> Response {
    ++runs;
    // Asked after the run is counted, the hook lets a test act while the layer still holds the
    // first request open.
    if (inner_hook) return inner_hook(req);
    if (req.path == "/text") return plain_text_response(200, "plain");
    return json_response(Json{{"run", runs}});
  };
  auto call = [&](std::string method, std::string path, std::optional<std::string> txid) {
    std::vector<std::pair<std::string, std::string>> h;
    // No value leaves the header out altogether, whereas an empty string sends it with an empty
    // value, which the layer treats as an id.
    if (txid) h.emplace_back("txid", *txid);
    Request req = make_request(std::move(method), std::move(path), "", h);
    return layer(req, handler);
  };

  EXPECT_EQ(call("POST", "/a", "t1").body, R"({"run":1})");
  now += std::chrono::seconds(29);
  EXPECT_EQ(call("PUT", "/other", "t1").body, R"({"run":1})");  // the id alone is the key
  // This makes exactly 30 s since the first reply was stored, so the bound itself is already
  // expired. The replay at 29 s did not renew the entry, or it would be only 1 s old here.
  now += std::chrono::seconds(1);
  EXPECT_EQ(call("POST", "/a", "t1").body, R"({"run":2})");  // 30 s after it was stored

  // The reply of run 2 is still stored under t1 at this moment, yet the handler runs.
  EXPECT_EQ(call("GET", "/a", "t1").body, R"({"run":3})");         // GET never takes part
  EXPECT_EQ(call("POST", "/a", "\xc3\xa9").body, R"({"run":4})");  // non-ASCII id: off
  EXPECT_EQ(call("POST", "/a", "\xc3\xa9").body, R"({"run":5})");
  EXPECT_EQ(call("POST", "/a", "").body, R"({"run":6})");  // empty id is a key
  EXPECT_EQ(call("POST", "/a", "").body, R"({"run":6})");
  EXPECT_EQ(call("POST", "/text", "t2").body, "plain");  // not JSON: not stored
  EXPECT_EQ(call("POST", "/text", "t2").body, "plain");
  // Six numbered runs and two of /text. The plain replies look alike whether replayed or not, so
  // only this count shows that both calls reached the handler.
  EXPECT_EQ(runs, 8);

  // A repeat while the first still runs is refused.
  inner_hook = [&](Request&) {
    // The nested call enters the same layer on the same thread, so it must be answered without
    // waiting for the outer one, which cannot finish first. Were it let through, the hook would
    // call itself without end.
    Response nested = call("POST", "/a", "t3");
    EXPECT_EQ(nested.body, R"({"error":"doubleTxId","ms":"Đường truyền mạng không ổn định!"})");
    return json_response(Json{{"done", true}});
  };
  EXPECT_EQ(call("POST", "/a", "t3").body, R"({"done":true})");
  // With the hook gone a fresh run would answer with a run number, so the body expected next can
  // only be the stored one. The refusal in between did not take its place.
  inner_hook = nullptr;
  EXPECT_EQ(call("POST", "/a", "t3").body, R"({"done":true})");
  // The replay is always application/json with status 200.
  Response replay = call("POST", "/a", "t3");
  EXPECT_EQ(replay.status, 200);
  EXPECT_EQ(replay.content_type, "application/json");
}

TEST(Readers, JsonBodyRejections) {
  const std::vector<std::pair<std::string, std::string>> json_ct = {
      {"Content-Type", "application/json; charset=utf-8"}};
  {
    // The body is valid JSON, so the content type alone causes the 415.
    Request r = make_request("POST", "/x", R"({"a":1})", {{"Content-Type", "text/plain"}});
    auto v = read_json_body(r);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().status, 415);
    EXPECT_EQ(v.error().body, "Expected request with `Content-Type: application/json`");
  }
  {
    Request r = make_request("POST", "/x", "{nope", json_ct);
    auto v = read_json_body(r);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().status, 400);
    // Only the prefix is compared; what follows it is the parser's own wording.
    EXPECT_EQ(v.error().body.rfind("Failed to parse the request body as JSON: ", 0), 0u);
  }
  // Status 0 stands for a body that binds; other values are the expected refusal.
  struct Case {
    std::string body;
    int status;
  };
  // In order: an undeclared field is allowed, a required one is missing, a number stands where
  // text is due, a key is repeated, and the body is not an object. The repeated key is refused
  // even though both values are valid text.
  for (const auto& c : std::vector<Case>{{R"({"pin":"1234","extra":1})", 0},
                                         {R"({"extra":1})", 422},
                                         {R"({"pin":1234})", 422},
                                         {R"({"pin":"1","pin":"2"})", 422},
                                         {R"([1])", 422}}) {
    Request r = make_request("POST", "/x", c.body, json_ct);
    auto v = bind_json_body(r, {{"pin", FieldKind::Text, true}});
    if (c.status == 0) {
      ASSERT_TRUE(v) << c.body;
      // Binding checks the declared fields but keeps the others in the result.
      EXPECT_EQ((*v)["extra"], 1);
    } else {
      ASSERT_FALSE(v) << c.body;
      EXPECT_EQ(v.error().status, 422) << c.body;
      EXPECT_EQ(v.error().body.rfind("Failed to deserialize the JSON body into the target type", 0), 0u);
    }
  }
}

// The 422 names the first row the body breaks, as the setup route's table reads it.
TEST(Readers, BindJsonBodyNamesTheBrokenRow) {
  const std::vector<std::pair<std::string, std::string>> json_ct = {{"Content-Type", "application/json"}};
  const std::pair<std::string, std::string> cases[] = {
      {R"({"pin":"1"})", "missing field `shopName`"},
      {R"({"shopName":null,"pin":"1"})", "shopName: invalid type: null, expected a string"},
      {R"({"shopName":"S","pin":1})", "pin: invalid type, expected a string"},
      {R"({"shopName":"S","pin":"1","businessTypeIds":{}})", "businessTypeIds: invalid type, expected a sequence"},
      {R"({"shopName":"S","pin":"1","businessTypeIds":null})", ""},
      {R"({"shopName":"S","pin":"1"})", ""},
  };
  for (const auto& [body, detail] : cases) {
    Request r = make_request("POST", "/x", body, json_ct);
    // The first flag makes a field required, the second lets it be null. So businessTypeIds may be
    // absent or null but not an object, while a null shopName is refused.
    auto v = bind_json_body(r, {{"shopName", FieldKind::Text, true},
                                {"pin", FieldKind::Text, true},
                                {"businessTypeIds", FieldKind::List, false, true}});
    if (detail.empty()) {
      EXPECT_TRUE(v) << body;
      continue;
    }
    ASSERT_FALSE(v) << body;
    EXPECT_EQ(v.error().body, "Failed to deserialize the JSON body into the target type: " + detail) << body;
  }
}

TEST(Readers, QueryAndMultipart) {
  Request q = make_request("GET", "/x");
  q.has_query = true;
  // Both %20 and + decode to a space, and a name without "=" gets an empty value. Lookup by name
  // gives the later "a", while the full list keeps both, hence four entries.
  q.query = "a=1&b=x%20y+z&a=2&c";
  auto params = read_query(q);
  ASSERT_TRUE(params);
  EXPECT_EQ(*params->get("a"), "2");  // the later of a repeated name
  EXPECT_EQ(*params->get("b"), "x y z");
  EXPECT_EQ(*params->get("c"), "");
  EXPECT_EQ(params->all.size(), 4u);
  // The escape itself is well formed; the byte it decodes to can never occur in UTF-8. The
  // reported index counts within the decoded value, not within the query, where the escape starts
  // at offset 2.
  q.query = "a=%ff";
  auto bad = read_query(q);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().status, 400);
  EXPECT_EQ(bad.error().body, "Failed to deserialize query string: invalid UTF-8 byte at index 0: 0xFF");

  // The line break before each boundary belongs to the delimiter, so the first part's data is
  // BYTES with nothing after it. Fed in chunks of 7 bytes, the boundaries also arrive split.
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"excelFile\"; filename=\"a.xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nBYTES\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--XyZ--\r\n";
  Request m = make_request("POST", "/u", body, {{"Content-Type", "multipart/form-data; boundary=XyZ"}});
  auto form = read_multipart(m);
  ASSERT_TRUE(form);
  ASSERT_EQ(form->parts.size(), 2u);
  EXPECT_EQ(form->find("excelFile")->data, "BYTES");
  EXPECT_EQ(form->find("excelFile")->filename, "a.xlsx");
  EXPECT_EQ(form->find("note")->data, "hi");
  Request nb = make_request("POST", "/u", body, {{"Content-Type", "multipart/form-data"}});
  auto refused = read_multipart(nb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 400);
  EXPECT_EQ(refused.error().body, "Invalid `boundary` for `multipart/form-data` request");
}

TEST(Router, MatchingMethodsAndBodyLimits) {
  RouteGroup g;
  // Each handler reports its own name, the captured segment and the body's length, so a reply
  // tells which route matched. It reads the body itself, which is where a limit shows.
  auto named = [](std::string name) {
    return [name](const AppStatePtr&, Request& req) {
      auto body = req.body();
      if (!body) return plain_text_response(413, "Failed to buffer the request body");
      return json_response(Json{{"h", name}, {"param", req.path_param}, {"len", body->size()}});
    };
  };
  g.get("/contact/list", named("list")).get("/contact/{id}", named("one"));
  g.post("/discount/promotion/create", named("create")).get("/discount/promotion/{promotionId}", named("promo"));
  g.post("/media/upload", named("upload")).body_limit("/media/upload", 20);
  RouteGroup clash;
  clash.get("/contact/list", named("again"));
  // The merge is tried on a copy, so the group used for the router below stays as it was. The same
  // method and path registered twice is an error, not an override.
  EXPECT_THROW(RouteGroup(g).merge(std::move(clash)), FatalError);

  AppRouter app(g, nullptr);
  auto run = [&](std::string method, std::string path, std::string body = {}) {
    Request r = make_request(std::move(method), std::move(path), std::move(body));
    return app.handle(r);
  };
  EXPECT_EQ(Json::parse(run("GET", "/contact/list").body)["h"], "list");
  EXPECT_EQ(Json::parse(run("GET", "/contact/abc").body)["param"], "abc");
  // The GET route with a parameter would fit this path too, but the literal path wins before the
  // method is looked at. The answer is therefore 405 naming POST, not the promo handler with
  // "create" as its id.
  Response create_by_get = run("GET", "/discount/promotion/create");
  EXPECT_EQ(create_by_get.status, 405);
  EXPECT_EQ(*create_by_get.header("allow"), "POST");
  // A parameter matches exactly one segment that is not empty.
  EXPECT_EQ(run("GET", "/contact/").status, 404);
  EXPECT_EQ(run("GET", "/contact/a/b").status, 404);
  EXPECT_EQ(run("GET", "/media/upload").status, 405);
  // The limit is inclusive: 20 bytes pass and 21 are refused.
  EXPECT_EQ(Json::parse(run("POST", "/media/upload", std::string(20, 'x')).body)["len"], 20);
  EXPECT_EQ(run("POST", "/media/upload", std::string(21, 'x')).status, 413);
}

TEST(SessionCheck, TokensAndKeys) {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
  // The shop and owner ids are read from this table, so it has to exist before the first check.
  ASSERT_TRUE(state->db.exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT)"));
  state->tokens.insert("tok-1");
  auto check = [&](std::vector<std::pair<std::string, std::string>> headers) {
    Request r = make_request("GET", "/x", "", std::move(headers));
    return session_check(r, *state);
  };
  // No shop yet: a live token is still not enough.
  auto before = check({{"token", "tok-1"}});
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().kind(), ApiError::Kind::NotAuth);
  ASSERT_TRUE(kv_set(state->db, "shopId", "shop-1"));
  ASSERT_TRUE(kv_set(state->db, "ownerId", "owner-1"));
  // The header's name is matched without regard to case; the token's value is not, as the rows
  // below show.
  auto ok = check({{"Token", "tok-1"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->shopId, "shop-1");
  EXPECT_EQ(ok->ownerId, "owner-1");
  // No header, an empty token, a trailing space, another case and a control byte. The shop is set
  // up by now, so the token alone causes each refusal: it is compared exactly, without trimming.
  for (const auto& h : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {}, {{"token", ""}}, {{"token", "tok-1 "}}, {{"token", "TOK-1"}}, {{"token", "tok-\x01"}}}) {
    auto r = check(h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ApiError::Kind::NotAuth);
  }
}

// Bodies spooled by the front door share one bound of their disk: a spool
// grows only while what must stay free (the store's database, its log, a
// backup) stays free, however many bodies grow at once.
TEST(SpoolRoom, BodiesTogetherStayWithinTheFreeRoomLessWhatTheStoreKeeps) {
  const auto dir = std::filesystem::temp_directory_path();  // unnamed spool files only
  // A disk of 1 MiB free less what the bodies spooled; the store keeps 768
  // KiB of it, so 256 KiB are the bodies' together.
  BodyBytes small, first, second;
  const std::uint64_t disk = 1024 * 1024;
  // A body counts with its full size once it passes the in-memory bound and with nothing before
  // that, so the free room reported below shrinks as the bodies spool.
  auto spooled = [&] { return (first.size() > kBodyInMemory ? first.size() : 0) + (second.size() > kBodyInMemory ? second.size() : 0); };
  SpoolRoom room(dir, [] { return 768 * 1024; }, [&] { return disk - spooled(); });
  const std::string block(48 * 1024, 'x');
  ASSERT_TRUE(small.append(block, room));  // in memory: the room is not asked
  // Each body passes memory's 64 KiB and spools (96 KiB each, then 48 KiB
  // more for the first): the next block would pass the bound, and is refused.
  std::vector<bool> taken;
  // Even turns go to the first body, odd ones to the second. Turns 0 and 1 stay in memory, turn 2
  // spools 96 KiB, turn 3 makes 192 and turn 4 makes 240. Any further block would make 288, past
  // the 256 allowed, so the last three are refused.
  for (int i = 0; i < 8; ++i) taken.push_back((i % 2 ? second : first).append(block, room));
  EXPECT_EQ(taken, (std::vector<bool>{true, true, true, true, true, false, false, false}));
  // The first body holds 144 KiB and the second 96: a refused append leaves the size unchanged.
  EXPECT_EQ(spooled(), 240u * 1024);
  // What was spooled reads back whole.
  std::string back(block.size(), '\0');
  // This range runs from 48 to 96 KiB, across the 64 KiB point where the body left memory.
  EXPECT_EQ(first.read_at(block.size(), back.data(), back.size()), back.size());
  EXPECT_EQ(back, block);

  // Without a bound (a tool's server) a spool takes what the disk has.
  SpoolRoom unbounded(dir, nullptr);
  BodyBytes third;
  // Four blocks make 192 KiB, so this body spools too.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(third.append(block, unbounded));
}
