/*
 * Checks a request's session in two steps, the cheap one first: its token header must be in the
 * state's set of live tokens, and only then is the database locked and the shop and owner ids read
 * from it.
 */
#include "http/session.hpp"

#include "http/layers.hpp"
#include "store/kv.hpp"

namespace mirel {

bool token_is_live(std::optional<std::string_view> token, AppState& state) {
  if (!token || token->empty() || !is_visible_ascii(*token)) return false;
  std::lock_guard lock(state.tokens_mutex);
  return state.tokens.contains(std::string(*token));
}

Status check_session_token(const Request& req, AppState& state) {
  if (!token_is_live(req.header("token"), state)) return fail(ApiError::not_auth());
  return {};
}

Result<Session> read_session(DbConn& conn) {
  auto shop_id = kv_get(conn, "shopId");
  if (!shop_id) return fail(shop_id.error());
  auto owner_id = kv_get(conn, "ownerId");
  if (!owner_id) return fail(owner_id.error());
  // A session needs both ids: with either key unset the answer is the same as for a bad token.
  if (!*shop_id || !*owner_id) return fail(ApiError::not_auth());
  return Session{std::move(**shop_id), std::move(**owner_id)};
}

Result<Session> session_check(const Request& req, AppState& state) {
  if (auto token = check_session_token(req, state); !token) return fail(token.error());
  auto db = lock_database_for_request(state);
  if (!db) return fail(db.error());
  return read_session(**db);
}

}  // namespace mirel
