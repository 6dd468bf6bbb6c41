#include "modules/sell_order/order_split.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/store.hpp"
#include "modules/orders/amount_checks.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/order_codes.hpp"
#include "modules/sell_order/order_delete.hpp"
#include "modules/orders/order_records.hpp"
#include "modules/orders/order_search_text.hpp"
#include "modules/sell_order/pay_lookups.hpp"
#include "modules/sell_order/pre_order_writes.hpp"
#include "modules/sell_order/split_division.hpp"
#include "modules/sell_order/split_money.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr FieldRule kSplitRules[] = {{"orderId", FieldKind::Text, true, true}};

// The refusals of an order whose money is tied to other documents.
Status ensure_split_money_free(DbConn& conn, std::string_view shop_id, const Json& order) {
  if (has_live_retained_change(order)) {
    return fail(make_invalid_data_error("Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. "
                                        "Vui lòng hủy đơn để xử lý toàn bộ khoản thu."));
  }
  if (has_active_pos_debt_offset(order))
    return fail(make_invalid_data_error("Đơn có cấn trừ công nợ không được sửa. Vui lòng hủy đơn và tạo lại."));
  if (read_number_or_zero(member_of(object_field_or_null(order, "extraInfo"), "moneyFromDebt")) > 0)
    return ensure_order_debt_not_offset_elsewhere(conn, shop_id, read_string_field(order, "orderId"));
  return {};
}

// What the split cannot divide yet: a refund payment of an order with a
// marketing offer, a topping line, two lines of one classify.
Status ensure_split_supported(const Json& order, const std::vector<Json>& lines) {
  if (truthy_field(order, "redeemId") || truthy_field(order, "promotionId") || truthy_field(order, "birthdayId")) {
    for (const Json& pay : read_object_list(member_of(order, "OrderPays")))
      if (number_field(pay, "originAmount") > 0) return fail_code("NOT_YET_SUPPORT_SPLIT_ORDER_HAS_REFUND");
  }
  std::vector<std::string> classifies;
  for (const Json& line : lines) {
    if (truthy_field(line, "toppingRootId")) return fail_code("NOT_YET_SUPPORT_SPLIT_ORDER_HAS_TOPPING");
    std::string classify = format_js_text(member_of(line, "classifyId"));
    if (std::find(classifies.begin(), classifies.end(), classify) != classifies.end())
      return fail_code("NOT_YET_SUPPORT_SPLIT_ORDER_HAS_MANY_CLASSIFIES");
    classifies.push_back(std::move(classify));
  }
  return {};
}

// The products the old lines carry, then the shop's active rows over them.
Result<Json> split_product_map(DbConn& conn, std::string_view shop_id, const std::vector<Json>& lines) {
  Json products = Json::object();
  for (const Json& line : lines) products[read_string_field(line, "productId")] = clone_field_value(line, "Product");
  auto loaded = load_line_products(conn, shop_id, lines);
  if (!loaded) return fail(loaded.error());
  for (auto& [id, product] : loaded->items()) products[id] = std::move(product);
  return products;
}

// The record both new orders start from.
Json common_split_record(const Session& session, const Json& old) {
  Json record = Json::object();
  for (const char* key : {"enableDelivery", "enableWholeSalePrice", "priceListId", "addressToShip", "employeeId",
                          "appointmentTime"})
    record[key] = clone_field_value(old, key);
  record["contactId"] = read_string_field(old, "contactId");
  record["time"] = clone_field_value(old, "time");
  record["changeStatusTime"] = clone_field_value(old, "time");
  record["orderType"] = 3;
  record["shopId"] = session.shopId;
  record["createdById"] = session.ownerId;
  record["kindOfOrder"] = kOrderKindSale;
  record["statusOfOrder"] = kOrderConfirmed;
  return record;
}

// The two new orders, their lines and payments, before anything is written.
struct SplitDraft {
  Json order1;
  Json order2;
  std::vector<Json> lines1;
  std::vector<Json> lines2;
  SplitPayments pays;
};

// Divides the lines and the money and derives each order's figures.
Result<SplitDraft> draft_split(DbConn& conn, const Session& session, const Json& old,
                               const std::vector<Json>& old_lines) {
  auto products = split_product_map(conn, session.shopId, old_lines);
  if (!products) return fail(products.error());
  SplitLines split = divide_split_lines(old_lines);
  if (split.lines1.empty() || split.lines2.empty()) return fail_code("CANT_NOT_SPLIT_ORDER");
  Json order1 = common_split_record(session, old);
  Json order2 = order1;
  SplitPayments pays = divide_split_money(old, split.total1, split.total2, order1, order2);
  SplitDraft d{std::move(order1), std::move(order2), std::move(split.lines1), std::move(split.lines2),
               std::move(pays)};
  d.order1["productIds"] = Json(split.products1);
  d.order2["productIds"] = Json(split.products2);
  d.order1["note"] = d.order2["note"] = clone_field_value(old, "note");
  d.order1["noteImages"] = json_value_or_default(member_of(old, "noteImages"), Json::array());
  d.order2["noteImages"] = Json::array();
  if (auto st = check_order_amounts(d.order1, d.lines1); !st) return fail(st.error());
  if (auto st = check_order_amounts(d.order2, d.lines2); !st) return fail(st.error());
  if (auto st = derive_pre_order_lines(conn, session.shopId, d.order1, d.lines1, *products); !st)
    return fail(st.error());
  if (auto st = derive_pre_order_lines(conn, session.shopId, d.order2, d.lines2, *products); !st)
    return fail(st.error());
  const std::string code = pick_order_code(old);
  const std::string note = read_opt_string_field(old, "note").value_or("");
  for (auto [order, gap] : {std::pair{&d.order1, " \n "}, std::pair{&d.order2, " \n"}}) {
    (*order)["orderId"] = generate_uuid();
    (*order)["orderCode"] = random_order_letters();
    (*order)["note"] = "Đơn được tách từ đơn " + code + gap + note;
  }
  return d;
}

// Draws each order's codes and fills its turn and search text.
Status name_split_orders(DbConn& conn, const Json& shop, const Json& customer, SplitDraft& d) {
  if (uses_order_code_option(shop)) {
    for (Json* order : {&d.order1, &d.order2}) {
      auto code = generate_order_code(conn, shop, kOrderKindSale);
      if (!code) return fail(code.error());
      (*order)["optionOrderCode"] = std::move(*code);
    }
  }
  for (Json* order : {&d.order1, &d.order2}) {
    (*order)["turnVisit"] = make_json_number(number_field(customer, "numberOfVisit") + 1);
    (*order)["textSearch"] = build_order_search_text(text_member(*order, "orderCode"),
                                                     format_json_scalar(member_of(*order, "optionOrderCode")),
                                                     customer, OrderSearchParts{.contactCode = true});
  }
  return {};
}

// The payments, codes, lines and rows of both orders, in that order; gives
// the two rows as stored.
Result<std::pair<Json, Json>> write_split_orders(DbConn& conn, const Session& session, const Json& old,
                                                 const Json& shop, const Json& customer, SplitDraft& d) {
  if (auto st = check_split_pays_match_receipts(conn, session.shopId, text_member(old, "orderId"), d.pays); !st)
    return fail(st.error());
  for (auto [order, pays] : {std::pair{&d.order1, &d.pays.pays1}, std::pair{&d.order2, &d.pays.pays2}})
    for (const Json& pay : *pays)
      if (auto st = insert_pay_copy(conn, session.shopId, text_member(*order, "orderId"), pay,
                                    clone_field_value(pay, "employeeId"));
          !st)
        return fail(st.error());
  if (auto st = name_split_orders(conn, shop, customer, d); !st) return fail(st.error());
  const Json& time = field_or_null(old, "time");
  const std::string contact_id = read_string_field(old, "contactId");
  for (auto [order, lines] : {std::pair{&d.order1, &d.lines1}, std::pair{&d.order2, &d.lines2}}) {
    const std::string order_id = text_member(*order, "orderId");
    if (auto st = insert_pre_order_lines(conn, session.shopId, order_id, session.ownerId, contact_id, time, *lines);
        !st)
      return fail(st.error());
  }
  auto row1 = insert_row(conn, "SellOrders", d.order1);
  if (!row1) return fail(row1.error());
  auto row2 = insert_row(conn, "SellOrders", d.order2);
  if (!row2) return fail(row2.error());
  return std::pair{std::move(*row1), std::move(*row2)};
}

}  // namespace

const std::span<const FieldRule> kSplitOrderRules = kSplitRules;

Result<Json> split_pre_order(DbConn& conn, const Session& session, const Json& body,
                             std::span<const EventListener> listeners) {
  auto loaded = load_sell_order_detail(conn, session.shopId, read_string_field(body, "orderId"));
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return fail_code("NOT_EXIST_ORDER");
  const Json& old = **loaded;
  // Only a confirmed sale waits for goods; any other order would be re-issued
  // as a new sale with no stock or money reversed.
  if (integer_field(old, "kindOfOrder") != kOrderKindSale || integer_field(old, "statusOfOrder") != kOrderConfirmed)
    return fail_code("INVALID_DATA");
  if (auto st = ensure_split_money_free(conn, session.shopId, old); !st) return fail(st.error());
  auto contact = find_contact_by_id(conn, session.shopId, read_string_field(old, "contactId"), true);
  if (!contact) return fail(contact.error());
  const Json customer = *contact ? std::move(**contact) : Json::object();
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());
  const std::vector<Json> old_lines = read_order_lines(old);
  if (auto st = ensure_split_supported(old, old_lines); !st) return fail(st.error());
  auto draft = draft_split(conn, session, old, old_lines);
  if (!draft) return fail(draft.error());
  auto rows = write_split_orders(conn, session, old, **shop, customer, *draft);
  if (!rows) return fail(rows.error());
  if (auto st = cancel_replaced_order(conn, old, format_now_iso()); !st) return fail(st.error());
  Json payload = {{"customer", customer},
                  {"order1", rows->first},
                  {"order2", rows->second},
                  {"arrayPay1Info", Json(draft->pays.pays1)},
                  {"arrayPay2Info", Json(draft->pays.pays2)},
                  {"shop", **shop},
                  {"contextData", new_shop_record(session, Json::object())},
                  {"order", old}};
  emit_event_with(listeners, conn, session, kSplitPreOrder, payload);
  return Json{{"order1", std::move(rows->first)}, {"order2", std::move(rows->second)}};
}

}  // namespace mirel
