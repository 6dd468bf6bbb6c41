/*
 * Wraps the body from stock_shortage_body as a JSON reply.
 */
#include "modules/orders/order_result.hpp"

#include "http/replies.hpp"

namespace mirel {

Response stock_shortage_response(const StockShortage& shortage) { return json_response(stock_shortage_body(shortage)); }

}  // namespace mirel
