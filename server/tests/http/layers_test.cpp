// The request layers in process (http/layers.hpp): the de-duplication
// clock of txid_layer.
#include <gtest/gtest.h>

#include "http/layers.hpp"
#include "http/replies.hpp"
#include "made_request.hpp"

using namespace mirel;
using mirel::test::make_request;

TEST(TxidLayer, ReplayRefusalAndExpiry) {
  auto state = std::make_shared<AppState>();
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  Layer layer = txid_layer(state, [&] { return now; });
  int runs = 0;
  std::function<Response(Request&)> inner_hook;
  Next handler = [&](Request& req) -> Response {
    ++runs;
    if (inner_hook) return inner_hook(req);
    if (req.path == "/text") return plain_text_response(200, "plain");
    return json_response(Json{{"run", runs}});
  };
  auto call = [&](std::string method, std::string path, std::optional<std::string> txid) {
    std::vector<std::pair<std::string, std::string>> h;
    if (txid) h.emplace_back("txid", *txid);
    Request req = make_request(std::move(method), std::move(path), "", h);
    return layer(req, handler);
  };

  EXPECT_EQ(call("POST", "/a", "t1").body, R"({"run":1})");
  now += std::chrono::seconds(29);
  EXPECT_EQ(call("PUT", "/other", "t1").body, R"({"run":1})");  // the id alone is the key
  now += std::chrono::seconds(1);
  EXPECT_EQ(call("POST", "/a", "t1").body, R"({"run":2})");  // 30 s after it was stored

  EXPECT_EQ(call("GET", "/a", "t1").body, R"({"run":3})");         // GET never takes part
  EXPECT_EQ(call("POST", "/a", "\xc3\xa9").body, R"({"run":4})");  // non-ASCII id: off
  EXPECT_EQ(call("POST", "/a", "\xc3\xa9").body, R"({"run":5})");
  EXPECT_EQ(call("POST", "/a", "").body, R"({"run":6})");  // empty id is a key
  EXPECT_EQ(call("POST", "/a", "").body, R"({"run":6})");
  EXPECT_EQ(call("POST", "/text", "t2").body, "plain");  // not JSON: not stored
  EXPECT_EQ(call("POST", "/text", "t2").body, "plain");
  EXPECT_EQ(runs, 8);

  // A repeat while the first still runs is refused.
  inner_hook = [&](Request&) {
    Response nested = call("POST", "/a", "t3");
    EXPECT_EQ(nested.body, R"({"error":"doubleTxId","ms":"Đường truyền mạng không ổn định!"})");
    return json_response(Json{{"done", true}});
  };
  EXPECT_EQ(call("POST", "/a", "t3").body, R"({"done":true})");
  inner_hook = nullptr;
  EXPECT_EQ(call("POST", "/a", "t3").body, R"({"done":true})");
  // The replay is always application/json with status 200.
  Response replay = call("POST", "/a", "t3");
  EXPECT_EQ(replay.status, 200);
  EXPECT_EQ(replay.content_type, "application/json");
}
