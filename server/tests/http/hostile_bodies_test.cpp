// Bodies built to break the JSON reader: nesting far past any real body, and
// numbers outside the range of a double. The reader refuses them before any
// route sees them; the server stays up and writes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/duties.hpp"

#include "base/json_text.hpp"
#include "shop_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// A value nested `depth` levels deep: lists, or objects of one member.
std::string nested(std::size_t depth, bool objects) {
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    open += objects ? "{\"a\":" : "[";
    close += objects ? "}" : "]";
  }
  return open + "1" + close;  // the innermost level holds a number
}

TEST(JsonText, DepthAndNumberRange) {
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const std::string deep_text = "[\"" + std::string(10000, '[') + "\"]";
  const std::string escaped_quote = "[\"\\\"" + std::string(10000, '{') + "\"]";
  const std::vector<Case> cases = {
      {"lists at the limit", nested(kMaxJsonDepth, false), true},
      {"objects at the limit", nested(kMaxJsonDepth, true), true},
      {"lists one past", nested(kMaxJsonDepth + 1, false), false},
      {"objects one past", nested(kMaxJsonDepth + 1, true), false},
      {"31,000 levels", nested(31000, false), false},
      {"unclosed deep text", std::string(100000, '['), false},
      {"brackets inside a string", deep_text, true},
      {"after an escaped quote", escaped_quote, true},
      {"1e400", "{\"x\":1e400}", false},
      {"-1e400", "{\"x\":-1e400}", false},
      {"1E+309", "[1E+309]", false},
      {"400 digits", "[1" + std::string(400, '0') + "]", false},
      {"NaN", "[NaN]", false},
      {"Infinity", "[Infinity]", false},
      {"largest double", "[1.7976931348623157e308]", true},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json_text(c.text);
    EXPECT_EQ(parsed.has_value(), c.accepted) << c.name << (parsed ? "" : ": " + parsed.error());
  }
  EXPECT_NE(parse_json_text(nested(kMaxJsonDepth + 1, true)).error().find("nesting"), std::string::npos);
  // A number too small to represent reads as zero.
  auto tiny = parse_json_text("[1e-400, -1e-400]");
  ASSERT_TRUE(tiny);
  EXPECT_EQ((*tiny)[0].get<double>(), 0.0);
  EXPECT_EQ((*tiny)[1].get<double>(), 0.0);
}

// Commits by the server change the database's data version as seen from
// another connection.
std::int64_t data_version(DbConn& conn) { return conn.query_int("PRAGMA data_version").value().value_or(-1); }

// Lets the server's start-up duties write first (the planner statistics a
// little after the start, the start-up backup's records): the checks below
// read "nothing written" off the data version, which any commit moves.
void wait_for_start_up_writes(DbConn& conn) {
  std::this_thread::sleep_for(kPlannerStatsFirstDelay);
  for (std::int64_t seen = data_version(conn);;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::int64_t now = data_version(conn);
    if (now == seen) return;
    seen = now;
  }
}

TEST(HostileBodies, RefusedByTheReaderOnEveryRoute) {
  ShopFixture fx;
  DbConn db = open_server_db(*fx.server);
  wait_for_start_up_writes(db);
  auto wrap = [](const std::string& key, const std::string& value) { return "{\"" + key + "\":" + value + "}"; };
  struct Route {
    std::string method, path, key;
  };
  // Routes of several modules, each with a field it keeps.
  const std::vector<Route> routes = {{"PUT", "/shop/settingInfo", "filterSettings"},
                                     {"POST", "/shop/addMarketingCamp", "name"},
                                     {"PUT", "/shop/updateBankInfo", "bankInfo"},
                                     {"PUT", "/shop/desks", "desks"},
                                     {"POST", "/product/createGroup", "productName"},
                                     {"PUT", "/notify/notify/setting", "remindReturn"},
                                     {"POST", "/local/unlock", "pin"}};
  const std::vector<std::string> refused = {
      nested(kMaxJsonDepth, false),  // one past, with the wrapping object
      nested(kMaxJsonDepth + 40, true), nested(31000, false), nested(31000, true), "{\"x\":1e400}", "[-1e400]",
      "1" + std::string(400, '0')};
  const std::vector<std::string> accepted = {nested(kMaxJsonDepth - 1, false), nested(kMaxJsonDepth - 1, true),
                                             "{\"x\":1e-400}"};
  auto c = fx.server->client();
  auto h = fx.server->headers(fx.token());
  auto send = [&](const Route& r, const std::string& body) {
    return r.method == "PUT" ? c.Put(r.path, h, body, "application/json") : c.Post(r.path, h, body, "application/json");
  };
  for (const auto& route : routes) {
    for (const auto& value : refused) {
      const std::int64_t before = data_version(db);
      auto res = send(route, wrap(route.key, value));
      ASSERT_TRUE(res) << route.path << " " << value.size();
      EXPECT_EQ(res->status, 400) << route.path << " " << value.substr(0, 40);
      EXPECT_TRUE(res->body.starts_with("Failed to parse the request body as JSON: ")) << res->body;
      EXPECT_EQ(data_version(db), before) << route.path << ": nothing is written";
    }
    for (const auto& value : accepted) {
      auto res = send(route, wrap(route.key, value));
      ASSERT_TRUE(res) << route.path;
      // The route's own answer (its JSON, or the typed reader's 422), never
      // a failure of the server.
      EXPECT_TRUE(res->status == 200 || res->status == 422) << route.path << " " << res->status;
      if (res->status == 200) { EXPECT_TRUE(TJson::accept(res->body)) << res->body; }
    }
    ASSERT_EQ(fx.server->get("/healthCheck"), TJson::parse(R"({"status":"ok"})")) << route.path;
  }
  // A value that the route kept at the deepest level reads back whole.
  TJson info = fx.get("/shop/settingInfo");
  EXPECT_EQ(info["error"], nullptr) << info.dump().substr(0, 200);
  EXPECT_FALSE(fx.server->exited());
}

}  // namespace
