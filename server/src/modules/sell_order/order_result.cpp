#include "modules/sell_order/order_result.hpp"

namespace mirel {

Response render_order_result(const OrderResult& result) {
  if (!result) return error_response(result.error());
  if (const auto* shortage = std::get_if<StockShortage>(&*result)) return json_response(stock_shortage_body(*shortage));
  return ok_response(std::get<Json>(*result));
}

}  // namespace mirel
