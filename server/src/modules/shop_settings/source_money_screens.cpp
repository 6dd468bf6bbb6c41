/*
 * Answers a read of one column of the session's shop; a request that fails the session check is
 * answered before get_map_source_money takes the database lock.
 */
#include "modules/shop_settings/source_money_screens.hpp"
#include "http/session.hpp"

#include "http/replies.hpp"
#include "store/records.hpp"

namespace mirel {

Result<Json> get_map_source_money(AppState& state, const Session& session) {
  auto db = lock_database(state);
  auto shop = select_row_by_pk(*db, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail_code("NOT_EXIST_SHOP");
  Json payload = Json::object();
  auto it = (*shop)->find("mapSourceMoney");
  // The key is present in each successful answer, with null when the row lacks the column.
  payload["mapSourceMoney"] = it == (*shop)->end() ? Json(nullptr) : *it;
  return payload;
}

Response get_map_source_money_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  return respond(get_map_source_money(*state, *session));
}

}  // namespace mirel
