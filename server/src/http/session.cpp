#include "http/session.hpp"

#include "http/layers.hpp"
#include "store/kv.hpp"

namespace mirel {

Result<Session> session_check(const Request& req, AppState& state) {
  auto token = req.header("token");
  if (!token || token->empty() || !is_visible_ascii(*token)) return fail(ApiError::not_auth());
  {
    std::lock_guard lock(state.tokens_mutex);
    if (!state.tokens.contains(std::string(*token))) return fail(ApiError::not_auth());
  }
  std::optional<std::string> shop_id, owner_id;
  {
    auto db = lock_database(state);
    auto s = kv_get(*db, "shopId");
    if (!s) return fail(s.error());
    auto o = kv_get(*db, "ownerId");
    if (!o) return fail(o.error());
    shop_id = std::move(*s);
    owner_id = std::move(*o);
  }
  if (!shop_id || !owner_id) return fail(ApiError::not_auth());
  return Session{std::move(*shop_id), std::move(*owner_id)};
}

}  // namespace mirel
