#pragma once
// An in-memory state for unit tests of the handler road: one session
// ("tok-1", shop "shop-1", owner "owner-1") and the table Written.
#include <gtest/gtest.h>

#include <memory>

#include "store/app_state.hpp"
#include "store/kv.hpp"

namespace mirel::test {

inline std::shared_ptr<AppState> state_with_session() {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
  EXPECT_TRUE(state->db.exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE Written (x)"));
  EXPECT_TRUE(kv_set(state->db, "shopId", "shop-1"));
  EXPECT_TRUE(kv_set(state->db, "ownerId", "owner-1"));
  state->tokens.insert("tok-1");
  return state;
}

}  // namespace mirel::test
