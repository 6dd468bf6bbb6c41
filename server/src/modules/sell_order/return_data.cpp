/*
 * Works out what a sale can still give back by subtracting the quantities of its live returns from
 * its sold lines. The sale is loaded and checked first, the ids of its lines then find the returns
 * in one query, and a map from sold line to remaining quantity joins the two. The result serves
 * both the read route and the creation of a return, which goes on to take its own quantities from
 * the returnable lines.
 */
#include "modules/sell_order/return_data.hpp"

#include <unordered_map>
#include <utility>

#include "modules/orders/lines.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_records.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The live return lines of the sold lines: one query over their ids.
Result<std::vector<Json>> select_live_return_lines(DbConn& conn, std::string_view shop_id,
                                                   const std::vector<Json>& sold_lines) {
  std::vector<Json> ids;
  ids.reserve(sold_lines.size());
  for (const Json& line : sold_lines) ids.emplace_back(read_string_field(line, "orderLineId"));
  StoreQuery query;
  // Lines of a cancelled return carry another orderStatus, so what they took back becomes
  // returnable again.
  query.filters = {StoreFilter::In("parentLineId", std::move(ids)), StoreFilter::Eq("shopId", std::string(shop_id)),
                   StoreFilter::Eq("orderStatus", kOrderReturned)};
  return select_rows(conn, "SellLines", query);
}

}  // namespace

Result<ReturnData> load_return_data(DbConn& conn, std::string_view order_id, std::string_view shop_id) {
  auto detail = load_sell_order_detail(conn, shop_id, order_id);
  if (!detail) return fail(detail.error());
  if (!*detail) return fail_code("NOT_EXIST_ORDER");
  Json order = std::move(**detail);
  if (integer_field(order, "statusOfOrder") != kOrderCompleted) {
    return fail_code("INVALID_STATUS_SELL_ORDER");
  }
  std::vector<Json> sold_lines = read_order_lines(order);
  auto earlier = select_live_return_lines(conn, shop_id, sold_lines);
  if (!earlier) return fail(earlier.error());

  // A line sold as 5 with live returns of 2 and 1 ends with 2 left and is offered with quantity 2;
  // one returned in full drops out below.
  std::unordered_map<std::string, double> left;
  for (const Json& line : sold_lines) left[read_string_field(line, "orderLineId")] = number_field(line, "quantity");
  for (const Json& line : *earlier) {
    auto it = left.find(read_string_field(line, "parentLineId"));
    if (it != left.end()) it->second = quantity_left(it->second, number_field(line, "quantity"));
  }
  std::vector<Json> returnable;
  for (Json& line : sold_lines) {
    const double quantity = left[read_string_field(line, "orderLineId")];
    if (!(quantity > 0)) continue;
    // This changes the separate line list; the order handed back beside it keeps the quantity that
    // was sold.
    line["quantity"] = make_json_number(quantity);
    returnable.push_back(std::move(line));
  }
  return ReturnData{std::move(returnable), std::move(order), std::move(*earlier)};
}

Result<Json> return_data_of_order(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* parent = query.get("parentId");
  auto data = load_return_data(conn, parent != nullptr ? *parent : std::string(), session.shopId);
  if (!data) return fail(data.error());
  return Json{{"SellLines", Json(std::move(data->returnableLines))},
              {"Contact", clone_field_value(data->soldOrder, "Contact")}};
}

}  // namespace mirel
