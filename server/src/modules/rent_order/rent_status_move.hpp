#pragma once
// The common frame of the routes that move a rental on with its goods
// (pickup 2 -> 4, completion 4 -> 5): the rental and the shop read, the new
// status time taken, the status and the time tested, the lines and their
// products loaded, and each line's row rewritten. Runs under the caller's
// lock and inside its transaction, which any refusal rolls back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/rent_order/rent_lookup.hpp"
#include "store/db.hpp"

namespace mirel {

// A rental on its way into its next status.
struct RentStatusMove {
  Json order = {};                 // load_order_detail, full form, as loaded
  Json shop = {};                  // the shop's Shops row
  Json time = {};                  // the body's time when truthy (as sent), else now
  std::vector<Json> lines = {};    // working copies of the order's SellLines
  Json products = Json::object();  // the product map of the lines
};

// The rental of the request, the shop and the status time. Refuses, in
// order: NOT_EXIST_ORDER (no order of the shop, or not a rental), not auth
// (no Shops row), NEW_STATUS_NOT_VALID (a status other than `from`).
Result<RentStatusMove> open_rent_status_move(DbConn& conn, const Session& session, const RentOrderRequest& request,
                                             int from);

// Refuses `code` when the status time lies, at the shop's billing grain,
// before the time the rental entered its present status.
Status check_rent_move_time(const RentStatusMove& move, std::string_view code);

// Working copies of the lines and the products behind them; refuses
// NOT_EXIST_PRODUCT for a line whose product is gone.
Status load_rent_move_goods(DbConn& conn, const Session& session, RentStatusMove& move);

// The employee of a move: the body's employeeId as text (a number or flag
// as its text), else, when that is missing, null or empty, the session's
// owner.
std::string rent_move_employee(const Json& body, const Session& session);

// Rewrites each line's row: orderStatus, moneyProfit, moneyCost, netAmount
// (only with `with_net`), ingredientsMap (null when none), changeStatusTime.
Status write_rent_move_lines(DbConn& conn, const RentStatusMove& move, int status, bool with_net);

}  // namespace mirel
