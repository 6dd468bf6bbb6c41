#pragma once
// The outcome of an order-writing operation that can end three ways: a
// payload (committed, answered as the success body), an ApiError (rolled
// back, answered by error_response) or a stock shortage (rolled back,
// answered by stock_shortage_response). Its routes take the write road with
// that answer (http/handler_road.hpp):
//
//   g.put("/sellOrder/update", write_handler(json_body(read_sell_order_update),
//                                            update_sell_order, stock_shortage_response));
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/request.hpp"
#include "modules/orders/detail.hpp"

namespace mirel {

using OrderOutcome = std::variant<Json, StockShortage>;
using OrderResult = Result<OrderOutcome>;

// The answer of a stock shortage: PRODUCT_OUT_OF_STOCK with the message and
// `inventoryData` beside it.
Response stock_shortage_response(const StockShortage& shortage);

}  // namespace mirel
