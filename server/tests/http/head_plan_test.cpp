// The head's verdict (http/head_plan.hpp), decided before a byte of the body
// is read: the decoded path, which bodies are read and within what limit,
// which callers showed the key, what is served on the loop.
#include <gtest/gtest.h>

#include "http/app_key.hpp"
#include "http/head_plan.hpp"
#include "http/layers.hpp"
#include "http/replies.hpp"
#include "http/target_text.hpp"

using namespace mirel;

TEST(DecodePath, PercentTriplesOfThePathAlone) {
  const std::pair<std::string, std::string> cases[] = {
      {"/a%20b", "/a b"},          {"/%41%62", "/Ab"},   {"/a+b", "/a+b"},         {"/x%2Fy", "/x/y"},
      {"/bad%4", "/bad%4"},        {"/bad%zz", "/bad%zz"}, {"/%", "/%"},           {"/%4g1", "/%4g1"},
      {"/p?q=%41", "/p"},          {"/%e1%ba%a1", "/\xe1\xba\xa1"}, {"/%ff", "/\xff"}, {"/end%41", "/endA"},
  };
  for (const auto& [target, path] : cases) EXPECT_EQ(decode_path(target), path) << target;
}

namespace {

// The app key of the process (the first one set, whichever test set it).
std::string the_key() {
  set_app_key("head-plan-key");
  return *app_key();
}

// A few routes of each kind, on a state with one live session ("live").
RouteGroup door_routes() {
  const Handler answer = [](const AppStatePtr&, Request&) { return empty_response(200); };
  RouteGroup g;
  g.post("/contact/create", answer).get("/contact/list", answer).get("/healthCheck", answer);
  g.get("/media/{file}", answer);
  g.post("/media/upload", answer).body_limit("/media/upload", 20).session_first("/media/upload");
  g.post("/local/restore", answer).body_limit("/local/restore", 1000).session_first("/local/restore");
  g.read_room("/local/restore", [](const AppState&) { return std::uint64_t{600}; });  // what the disk takes
  return g;
}
std::shared_ptr<AppState> live_state() {
  auto state = std::make_shared<AppState>();
  state->tokens.insert("live");
  return state;
}

// The facts of a head; they point into the texts given, which outlive them.
HeadFacts head_of(std::string_view method, std::string_view target, std::optional<std::string_view> key,
                  std::optional<std::string_view> token = std::nullopt) {
  return HeadFacts{.method = method, .target = target, .app_key = key, .token = token};
}

}  // namespace

TEST(PlanHead, BodiesReadOnlyForAdmittedCallersToServedRoutesWithTheirSession) {
  const std::string key = the_key();
  const AppRouter app(door_routes(), live_state());
  struct Case {
    std::string name, method, target;
    std::optional<std::string> key, token;
    bool read;
    std::uint64_t limit;
    bool shows_key;
    std::uint64_t room = 0;  // the read room; 0: the whole limit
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
      {"a restore with a live session", "POST", "/local/restore", key, "live", true, 1000, true, 600},
  };
  for (const auto& c : cases) {
    const HeadPlan plan = plan_head(head_of(c.method, c.target, c.key, c.token), &app);
    EXPECT_EQ(plan.read_body, c.read) << c.name;
    if (c.read) {
      EXPECT_EQ(plan.body_limit, c.limit) << c.name;
      EXPECT_EQ(plan.read_room, c.room ? c.room : c.limit) << c.name;
    }
    EXPECT_EQ(plan.shows_key, c.shows_key) << c.name;
    EXPECT_FALSE(plan.hold) << c.name;
  }
  const HeadFacts health = head_of("GET", "/healthCheck?x=1", key);
  EXPECT_TRUE(plan_head(health, &app).on_loop);
  EXPECT_EQ(plan_head(health, &app).path, "/healthCheck");
  // With the request log on, a keyed caller's body is read to a path no
  // route takes too; never a keyless one's, not even where the key's layer
  // lets it pass (/media/).
  EXPECT_TRUE(plan_head(head_of("POST", "/nowhere", key), &app, true).read_body);
  EXPECT_FALSE(plan_head(head_of("POST", "/nowhere", std::nullopt), &app, true).read_body);
  EXPECT_FALSE(plan_head(head_of("POST", "/media/a/b", std::nullopt), &app, true).read_body);
}

// While the store opens (the opening's hold) an admitted caller's request
// is held at the door; a keyless one, a preflight and the health check are
// answered at once.
TEST(PlanHead, HeldAtTheDoorOnlyForAdmittedCallers) {
  const std::string key = the_key();
  AppRouter opening(door_routes(), live_state());
  opening.set_hold([](std::string_view path) { return path != "/healthCheck"; });
  struct Held {
    std::string name, method, target;
    std::optional<std::string> key;
    bool hold;
  };
  const std::vector<Held> held = {
      {"keyed", "POST", "/contact/create", key, true},
      {"keyed by k, a GET", "GET", "/contact/list?k=" + key, {}, true},
      {"keyless", "POST", "/contact/create", {}, false},
      {"a wrong key", "GET", "/contact/list", "x", false},
      {"a preflight", "OPTIONS", "/contact/create", key, false},
      {"a keyless image, which the key lets pass", "GET", "/media/a.png", {}, true},
      {"the health check", "GET", "/healthCheck", key, false},
  };
  for (const auto& c : held) EXPECT_EQ(plan_head(head_of(c.method, c.target, c.key), &opening).hold, c.hold) << c.name;
}

// The app key's rule, asked from both sides: the front door's verdict at
// the head (held by a router that holds every admitted caller's request)
// and the layer's on the request made of the same head give one answer.
TEST(PlanHead, AdmitsAsTheAppKeyLayerDoes) {
  const std::string key = the_key();
  AppRouter holding(RouteGroup(), nullptr);
  holding.set_hold([](std::string_view) { return true; });
  struct Case {
    std::string target;
    std::optional<std::string> header;
    bool admitted;
  };
  const std::vector<Case> cases = {
      {"/contact/list", key, true},
      {"/contact/list?k=" + key, {}, true},
      {"/contact/list?a=1&k=" + key + "&k=x", {}, true},
      {"/contact/list?k=x&k=" + key, {}, false},          // the first k
      {"/contact/list?k=" + key, "x", false},             // the header first
      {"/contact/list?k=" + key, "", false},              // an empty header too
      {"/contact/list?k=" + key, "bad\x01" + key, true},  // one not visible is passed over
      {"/contact/list?k=head%2Dplan%2Dkey", {}, false},   // the query is read raw
      {"/contact/list", {}, false},
      {"/media/a.png", {}, true},
      {"/%6Dedia/a.png", {}, true},  // the path decoded
      {"/media", {}, false},
      {"/mediax/a.png", {}, false},
      {"/Media/a.png", {}, false},
  };
  for (const auto& c : cases) {
    const auto [raw_path, query] = split_target(c.target);
    const bool door = plan_head(head_of("GET", c.target, c.header), &holding).hold;
    Request req;
    req.method = "GET";
    req.target = c.target;
    req.path = decode_path(raw_path);
    req.has_query = query.has_value();
    req.query = std::string(query.value_or(""));
    if (c.header) req.headers.emplace_back("x-app-key", *c.header);
    const int layer = app_key_layer()(req, [](Request&) { return empty_response(200); }).status;
    EXPECT_EQ(door, c.admitted) << c.target;
    EXPECT_EQ(layer == 200, c.admitted) << c.target;
    EXPECT_EQ(app_key_admits(req), c.admitted) << c.target;
  }
}
