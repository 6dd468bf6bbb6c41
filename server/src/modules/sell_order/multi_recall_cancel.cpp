/*
 * Takes one product out of an order's recall map by reading the order, editing a copy of its
 * extraInfo and writing the whole object back. The checks on the item come first, so an event of
 * another kind costs no query.
 */
#include "modules/sell_order/multi_recall_cancel.hpp"

#include <string>

#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

std::optional<double> read_recall_type(const Json& item) {
  const Json& type = field_or_null(item, "type");
  if (!is_json_number_like(type)) return std::nullopt;
  return read_json_f64(type);
}

Status remove_multi_recall_entry(DbConn& conn, const Json& item) {
  const Json& debt_goods = field_or_null(item, "debtGoods");
  // A missing referFromName reads as no value, which differs from the constant and so ends here
  // too.
  if (read_opt_string_field(debt_goods, "referFromName") != kReferSellOrder) return {};
  if (read_recall_type(item) != static_cast<double>(kContactReturnsGoods)) return {};
  const std::string order_id = read_string_field(debt_goods, "referFromId");
  auto order = find_sell_order_by_id(conn, read_string_field(item, "shopId"), order_id);
  if (!order) return fail(order.error());
  if (!*order) return {};
  // The update replaces the extraInfo column as a whole, so the copy has to carry its other keys
  // along.
  Json extra = clone_object_or_empty(member_of(**order, "extraInfo"));
  // contains() is asked first because operator[] would add a null multiRecallInfo.
  Json* recalls = extra.contains("multiRecallInfo") ? &extra["multiRecallInfo"] : nullptr;
  if (recalls == nullptr || !recalls->is_object()) return {};
  erase_key_moving_last(*recalls, read_string_field(debt_goods, "productId"));
  return update_sell_order_value(conn, order_id, Json{{"extraInfo", std::move(extra)}});
}

}  // namespace mirel
