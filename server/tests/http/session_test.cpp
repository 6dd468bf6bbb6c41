// The session check (http/session.hpp): tokens and the shop's keys.
#include <gtest/gtest.h>

#include "http/session.hpp"
#include "store/kv.hpp"
#include "made_request.hpp"

using namespace mirel;
using mirel::test::make_request;

// Runs session_check over one in-memory state that changes as the test goes: the token is live
// from the start, the shop's keys are written later. The order of the steps therefore matters,
// since the first refusal needs LocalKV still empty.
TEST(SessionCheck, TokensAndKeys) {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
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
  // The header's name is found whatever its case, but its value is compared exactly: "TOK-1" is
  // refused below.
  auto ok = check({{"Token", "tok-1"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->shopId, "shop-1");
  EXPECT_EQ(ok->ownerId, "owner-1");
  // The shop exists by now, so each refusal here comes from the token alone.
  for (const auto& h : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {}, {{"token", ""}}, {{"token", "tok-1 "}}, {{"token", "TOK-1"}}, {{"token", "tok-\x01"}}}) {
    auto r = check(h);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), ApiError::Kind::NotAuth);
  }
}
