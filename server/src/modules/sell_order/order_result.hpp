#pragma once
// The road of an order-writing route whose work can end three ways: a
// payload (committed, answered as the success body), an ApiError (rolled
// back, answered by error_response) or a stock shortage (rolled back,
// answered as PRODUCT_OUT_OF_STOCK with inventoryData).
//
//   Response create_handler(const AppStatePtr& state, Request& req) {
//     return order_write_route(state, req, whole_json_body, create_sell_order);
//   }
#include <utility>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/handler_road.hpp"
#include "modules/orders/detail.hpp"

namespace mirel {

using OrderOutcome = std::variant<Json, StockShortage>;
using OrderResult = Result<OrderOutcome>;

// The answer of a finished order operation.
Response render_order_result(const OrderResult& result);

// write_route for operations `(DbConn&, const Session&, const Input&) ->
// OrderResult`: the transaction commits only for a payload.
template <class Read, class Work>
Response order_write_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  return road_detail::run(state, req, read, [&](const Session& session, const auto& input) {
    auto db = lock_database(*state);
    auto tx = Transaction::begin(*db);
    if (!tx) return error_response(tx.error());
    OrderResult result = work(*db, session, input);
    if (!result || !std::holds_alternative<Json>(*result)) return render_order_result(result);
    if (auto committed = tx->commit(); !committed) return error_response(committed.error());
    return render_order_result(result);
  });
}

}  // namespace mirel
