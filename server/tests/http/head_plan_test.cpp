// The head's verdict (http/head_plan.hpp), decided before a byte of the body
// is read: the decoded path, which bodies are read and within what limit,
// which callers showed the key, what is served on the loop.
#include <gtest/gtest.h>

#include "http/app_key.hpp"
#include "http/head_plan.hpp"
#include "http/replies.hpp"

using namespace mirel;

TEST(DecodePath, PercentTriplesOfThePathAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a%20b", "/a b"},          {"/%41%62", "/Ab"},   {"/a+b", "/a+b"},         {"/x%2Fy", "/x/y"},
      {"/bad%4", "/bad%4"},        {"/bad%zz", "/bad%zz"}, {"/%", "/%"},           {"/%4g1", "/%4g1"},
      {"/p?q=%41", "/p"},          {"/%e1%ba%a1", "/\xe1\xba\xa1"}, {"/%ff", "/\xff"}, {"/end%41", "/endA"},
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(decode_path(target), path) << target;
}

TEST(PlanHead, BodiesReadOnlyForAdmittedCallersToServedRoutesWithTheirSession) {
  set_app_key("head-plan-key");
  const std::string key = *app_key();  // the process's first key, whichever test set it
  auto state = std::make_shared<AppState>();
  state->tokens.insert("live");
  const Handler answer = [](const AppStatePtr&, Request&) { return empty_response(200); };
  RouteGroup g;
  g.post("/contact/create", answer).get("/healthCheck", answer);
  g.post("/media/upload", answer).body_limit("/media/upload", 20).session_first("/media/upload");
  g.post("/local/restore", answer).body_limit("/local/restore", 1000).session_first("/local/restore");
  const AppRouter app(g, state);
  struct Case {
    std::string name, method, target;
    std::optional<std::string> key, token;
    bool read;
    std::uint64_t limit;
    bool shows_key;
  };
  const std::vector<Case> cases = {
      {"keyed", "POST", "/contact/create", key, {}, true, kDefaultBodyLimit, true},
      {"keyed by k", "POST", "/contact/create?a=1&k=" + key, {}, {}, true, kDefaultBodyLimit, true},
      {"the path decoded", "POST", "/contact/%63reate", key, {}, true, kDefaultBodyLimit, true},
      {"keyless", "POST", "/contact/create", {}, {}, false, 0, false},
      {"a wrong key", "POST", "/contact/create", "x", {}, false, 0, false},
      {"no route", "POST", "/nowhere", key, {}, false, 0, true},
      {"a method not served", "PUT", "/contact/create", key, {}, false, 0, true},
      {"a GET", "GET", "/healthCheck", key, {}, false, 0, true},
      {"an upload with a live session", "POST", "/media/upload", {}, "live", true, 20, false},
      {"an upload without a session", "POST", "/media/upload", {}, {}, false, 0, false},
      {"an upload with a dead session", "POST", "/media/upload", {}, "gone", false, 0, false},
      {"an upload with an empty token", "POST", "/media/upload", key, "", false, 0, true},
      {"a restore without a session", "POST", "/local/restore", key, {}, false, 0, true},
      {"a restore with a live session", "POST", "/local/restore", key, "live", true, 1000, true},
  };
  for (const auto& c : cases) {
    const HeadFacts head{.method = c.method,
                         .target = c.target,
                         .app_key = c.key ? std::optional<std::string_view>(*c.key) : std::nullopt,
                         .token = c.token ? std::optional<std::string_view>(*c.token) : std::nullopt};
    const HeadPlan plan = plan_head(head, &app);
    EXPECT_EQ(plan.read_body, c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(plan.body_limit, c.limit) << c.name;
    }
    EXPECT_EQ(plan.shows_key, c.shows_key) << c.name;
    EXPECT_FALSE(plan.hold) << c.name;
  }
  const HeadFacts health{.method = "GET", .target = "/healthCheck?x=1", .app_key = key, .token = std::nullopt};
  EXPECT_TRUE(plan_head(health, &app).on_loop);
  EXPECT_EQ(plan_head(health, &app).path, "/healthCheck");
  // With the request log on, a keyed caller's body is read to a path no
  // route takes too; never a keyless one's, not even where the key's layer
  // lets it pass (/media/).
  const HeadFacts unrouted{.method = "POST", .target = "/nowhere", .app_key = key, .token = std::nullopt};
  EXPECT_TRUE(plan_head(unrouted, &app, true).read_body);
  const HeadFacts keyless{.method = "POST", .target = "/nowhere", .app_key = std::nullopt, .token = std::nullopt};
  EXPECT_FALSE(plan_head(keyless, &app, true).read_body);
  const HeadFacts keyless_media{.method = "POST", .target = "/media/a/b", .app_key = std::nullopt, .token = std::nullopt};
  EXPECT_FALSE(plan_head(keyless_media, &app, true).read_body);
}
