/*
 * Writes payments and order-side totals through the store's record helpers, keeping only the
 * failure of a write except for the insert, which hands back its row. The kind string picks the
 * order's table under two rules: an unknown kind has no table for money types, while moneyPay
 * falls back to SellOrders. Payment rows and totals are separate writes: inserting, cutting or
 * deleting a payment leaves moneyPay and typeOfMoneyIds as they were, so a caller that needs them
 * to agree makes both calls in its transaction.
 */
#include "modules/orders/order_pays.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "modules/events/refer_names.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A return document is stored in the same table as the orders it returns, so the two kinds are
// tested together.
bool is_import_kind(std::string_view kind) { return kind == kReferImportOrder || kind == kReferReturnImport; }
bool is_sell_kind(std::string_view kind) { return kind == kReferSellOrder || kind == kReferReturnOrder; }

// The table whose typeOfMoneyIds a kind keeps; none for other kinds.
std::optional<std::string_view> money_types_table(std::string_view kind) {
  if (is_import_kind(kind)) return "ImportOrders";
  if (is_sell_kind(kind)) return "SellOrders";
  return std::nullopt;
}

constexpr std::string_view kOrderPays = "OrderPays";

// Matches by orderId alone; functions that must stay within a shop add their own shopId condition
// beside it.
StoreFilter order_filter(std::string_view order_id) { return StoreFilter::Eq("orderId", std::string(order_id)); }

// A write's count of rows is not needed: only its failure.
Status written(const Result<std::int64_t>& count) {
  if (!count) return fail(count.error());
  return {};
}

// Replaces the whole list, so a caller that appends must pass the earlier entries too.
Status write_money_types(DbConn& conn, std::string_view table, std::string_view order_id, Json list) {
  auto written = update_rows(conn, table, Json{{"typeOfMoneyIds", std::move(list)}}, {order_filter(order_id)});
  if (!written) return fail(written.error());
  return {};
}

Result<std::vector<Json>> rows_in_order(DbConn& conn, std::string_view table, std::string_view order_id,
                                        std::vector<StoreOrder> order) {
  return select_rows(conn, table, StoreQuery{.filters = {order_filter(order_id)}, .order = std::move(order)});
}

}  // namespace

Result<Json> insert_order_pay(DbConn& conn, const OrderPayDraft& pay) {
  const Json amount = make_json_number(pay.amount);
  // An infinity passes this test and is stored as null. With amount 50, a moneyFromCustomer of 0
  // stores 50 and one of 200 stores 200.
  const bool own_money = pay.moneyFromCustomer && *pay.moneyFromCustomer != 0 && !std::isnan(*pay.moneyFromCustomer);
  Json row = {{"shopId", std::string(pay.shopId)},
              {"orderId", std::string(pay.orderId)},
              {"typeOfMoneyId", pay.typeOfMoneyId},
              {"employeeId", pay.employeeId},
              {"time", pay.time},
              {"amount", amount},
              {"payType", pay.payType},
              {"orderStatus", pay.orderStatus},
              {"moneyFromCustomer", own_money ? make_json_number(*pay.moneyFromCustomer) : amount},
              {"referName", std::string(pay.referName)}};
  if (!pay.storeNulls) {
    // erase invalidates the iterator and returns the next one, so the loop steps forward itself
    // only past a kept member. An amount that became null is dropped here as well.
    for (auto it = row.begin(); it != row.end();) it = it->is_null() ? row.erase(it) : std::next(it);
  }
  return insert_row(conn, kOrderPays, row);
}

// There is no shop condition here, so the caller must already know that the payment belongs to its
// shop.
Status delete_pay_row(DbConn& conn, std::string_view pay_id) {
  return written(delete_rows(conn, kOrderPays, {StoreFilter::Eq("orderPayId", std::string(pay_id))}));
}

Status delete_pay_rows_of_order(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return written(
      delete_rows(conn, kOrderPays, {StoreFilter::Eq("shopId", std::string(shop_id)), order_filter(order_id)}));
}

Status mark_order_pays_status(DbConn& conn, std::string_view shop_id, std::string_view order_id, std::int64_t status) {
  return written(update_rows(conn, kOrderPays, Json{{"orderStatus", status}},
                             {order_filter(order_id), StoreFilter::Eq("shopId", std::string(shop_id))}));
}

// Both values are absolute: a payment of 100 cut to 70 takes origin_amount 100 and amount 70. A
// second cut to 40 must pass 100 again, because originAmount is overwritten each time.
Status cut_order_pay(DbConn& conn, std::string_view shop_id, const Json& pay_id, double origin_amount, double amount) {
  const Json changes = {{"originAmount", make_json_number(origin_amount)}, {"amount", make_json_number(amount)}};
  return written(update_rows(conn, kOrderPays, changes,
                             {StoreFilter::Eq("orderPayId", pay_id), StoreFilter::Eq("shopId", std::string(shop_id))}));
}

Status write_order_debt_payment(DbConn& conn, bool import_order, const Json& order, double money_pay,
                                double from_debt) {
  Json changes = Json::object();
  changes["moneyPay"] = make_json_number(money_pay);
  // extraInfo is written whole from the order in hand, so a stale copy would put back old values
  // of its other members.
  changes["extraInfo"] =
      merge_object_fields(member_of(order, "extraInfo"), Json{{"moneyFromDebt", make_json_number(from_debt)}});
  // The write names the document by its id alone, as the other order-side
  // totals (moneyPay, typeOfMoneyIds) do.
  return written(update_rows(conn, import_order ? "ImportOrders" : "SellOrders", changes,
                             {StoreFilter::Eq("orderId", field_or_null(order, "orderId"))}));
}

Status add_order_money_pay(DbConn& conn, std::string_view kind, std::string_view order_id, double amount) {
  // This is a relative change, unlike the absolute moneyPay of write_order_debt_payment, so
  // repeating the call adds the amount again. A negative amount takes a payment back.
  auto changed = increment_columns(conn, is_import_kind(kind) ? "ImportOrders" : "SellOrders", {{"moneyPay", amount}},
                                   {order_filter(order_id)});
  if (!changed) return fail(changed.error());
  return {};
}

Status set_order_money_types(DbConn& conn, std::string_view order_id, std::string_view kind,
                             const std::vector<Json>& type_ids) {
  auto table = money_types_table(kind);
  if (!table) return {};
  return write_money_types(conn, *table, order_id, Json(type_ids));
}

Status add_order_money_type(DbConn& conn, std::string_view order_id, std::string_view kind, const Json& type_id,
                            const Json* order) {
  auto table = money_types_table(kind);
  if (!table) return {};
  Json list;
  if (order != nullptr) {
    // Using the caller's order saves a read, but its list must be current, since the write below
    // replaces the stored one with it.
    list = clone_array_or_empty(member_of(*order, "typeOfMoneyIds"));
  } else {
    auto row = select_first_row(conn, *table, {order_filter(order_id)});
    if (!row) return fail(row.error());
    if (!*row) return {};
    list = clone_array_or_empty(member_of(**row, "typeOfMoneyIds"));
  }
  // Adding "b" to ["a","b"] ends here without a write; adding "c" writes ["a","b","c"].
  if (std::find(list.begin(), list.end(), type_id) != list.end()) return {};
  list.push_back(type_id);
  return write_money_types(conn, *table, order_id, std::move(list));
}

Result<std::vector<Json>> select_order_pays_by_time(DbConn& conn, std::string_view order_id) {
  // The rowid settles the order of payments with the same time, which would otherwise be
  // undefined.
  return rows_in_order(conn, "OrderPays", order_id, {{"time", false}, {"rowid", false}});
}

Result<std::vector<Json>> select_order_sell_lines(DbConn& conn, std::string_view order_id) {
  return rows_in_order(conn, "SellLines", order_id, {{"rowid", false}});
}

}  // namespace mirel
