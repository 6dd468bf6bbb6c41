/*
 * Gathers what the order-payment code must know before it writes: an import order with its
 * contact, lines and payments, and short answers drawn from rows already in hand. The reads by
 * order share one order-id filter, and select_order_pays also supplies the import loader's
 * payments. Only increment_sell_order_columns writes.
 */
#include "modules/sell_order/pay_lookups.hpp"

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

StoreFilter order_is(std::string_view order_id) { return StoreFilter::Eq("orderId", std::string(order_id)); }

}  // namespace

Result<std::optional<Json>> load_import_order_for_payment(DbConn& conn, std::string_view shop_id,
                                                          std::string_view order_id) {
  // The one query here bound to the shop: lines and payments are read by order id alone, so it has
  // to come first and turn away another shop's order.
  auto order =
      select_first_row(conn, "ImportOrders", {order_is(order_id), StoreFilter::Eq("shopId", std::string(shop_id))});
  // A store failure and an order not found both leave here; below, `row` refers into `order`, so
  // what is added to it is returned.
  if (!order || !*order) return order;
  Json& row = **order;
  auto contact = select_row_by_pk(conn, "Contacts", read_string_field(row, "contactId"));
  if (!contact) return fail(contact.error());
  auto lines = select_rows(conn, "ImportLines", StoreQuery{.filters = {order_is(order_id)}});
  if (!lines) return fail(lines.error());
  auto pays = select_order_pays(conn, order_id);
  if (!pays) return fail(pays.error());
  row["Contact"] = *contact ? std::move(**contact) : Json(nullptr);
  row["ImportLines"] = Json(std::move(*lines));
  row["OrderPays"] = Json(std::move(*pays));
  return order;
}

std::string sell_order_code_text(const Json& order) { return read_string_field(order, "orderCode"); }

bool has_active_pos_debt_offset(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  if (extra == nullptr || !extra->is_object()) return false;
  const Json* offset = member_of(*extra, "posDebtOffset");
  if (!is_json_truthy(offset)) return false;
  if (!offset->is_object()) return true;
  return !truthy_field(*offset, "canceledAt");
}

Status increment_sell_order_columns(DbConn& conn, std::string_view order_id,
                                    const std::vector<std::pair<std::string, double>>& amounts) {
  auto changed = increment_columns(conn, "SellOrders", amounts, {order_is(order_id)});
  if (!changed) return fail(changed.error());
  return {};
}

std::vector<Json> other_pay_money_types(const std::vector<Json>& pays, std::string_view excluded_pay_id) {
  std::vector<Json> types;
  for (const Json& pay : pays) {
    // With payments of 50, 0 and 30 and the first excluded, only the type of the 30 is listed.
    if (read_string_field(pay, "orderPayId") == excluded_pay_id || !(number_field(pay, "amount") > 0)) continue;
    types.push_back(field_or_null(pay, "typeOfMoneyId"));
  }
  return types;
}

Result<std::vector<Json>> select_order_pays(DbConn& conn, std::string_view order_id) {
  return select_rows(conn, "OrderPays", StoreQuery{.filters = {order_is(order_id)}, .order = {{"rowid", false}}});
}

}  // namespace mirel
