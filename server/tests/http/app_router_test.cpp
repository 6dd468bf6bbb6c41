// The router (http/app_router.hpp, http/router.hpp): matching, methods,
// body limits.
#include <gtest/gtest.h>

#include "http/app_router.hpp"
#include "http/replies.hpp"
#include "made_request.hpp"

using namespace mirel;
using mirel::test::make_request;

TEST(Router, MatchingMethodsAndBodyLimits) {
  RouteGroup g;
  // Each handler echoes its own name, the captured path parameter and the body's length, so an
  // answer shows which route was matched.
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
  // Merging into a copy leaves `g` intact for the router below; the same method and path
  // registered twice throws.
  EXPECT_THROW(RouteGroup(g).merge(std::move(clash)), FatalError);

  AppRouter app(g, nullptr);
  auto run = [&](std::string method, std::string path, std::string body = {}) {
    Request r = make_request(std::move(method), std::move(path), std::move(body));
    return app.handle(r);
  };
  // `/contact/{id}` fits this path too, but the literal route wins.
  EXPECT_EQ(Json::parse(run("GET", "/contact/list").body)["h"], "list");
  EXPECT_EQ(Json::parse(run("GET", "/contact/abc").body)["param"], "abc");
  // The literal path wins even when it lacks the method: the GET is refused, not passed to
  // `{promotionId}` with "create" as its value.
  Response create_by_get = run("GET", "/discount/promotion/create");
  EXPECT_EQ(create_by_get.status, 405);
  EXPECT_EQ(*create_by_get.header("allow"), "POST");
  // `{id}` takes exactly one non-empty segment.
  EXPECT_EQ(run("GET", "/contact/").status, 404);
  EXPECT_EQ(run("GET", "/contact/a/b").status, 404);
  EXPECT_EQ(run("GET", "/media/upload").status, 405);
  // The limit is inclusive: 20 bytes pass, 21 get 413.
  EXPECT_EQ(Json::parse(run("POST", "/media/upload", std::string(20, 'x')).body)["len"], 20);
  EXPECT_EQ(run("POST", "/media/upload", std::string(21, 'x')).status, 413);
}
