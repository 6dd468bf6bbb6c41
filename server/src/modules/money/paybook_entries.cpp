/*
 * Reads PayBooks rows for the pay-book operations and returns shares to debts when a payment or
 * offset is undone. Loading goes in layers: load_pay_book_with_contact gathers the row, contact
 * and payments, and find_editable_pay_book adds the refusals. For undoing, find_pay_books_by_ids
 * fetches the debts an entry lists and restore_paid_debts walks them with that entry's mapAmount.
 */
#include "modules/money/paybook_entries.hpp"

#include "modules/money/order_books.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Json build_context_data_in_money(std::string_view shop_id, std::string_view owner_id) {
  Json context = Json::object();
  context["shopId"] = shop_id;
  context["employeeId"] = owner_id;
  return context;
}

Result<std::vector<Json>> find_open_debts(DbConn& conn, std::string_view shop_id, const Json& contact_id,
                                          const std::optional<Json>& type) {
  // Amounts are kept to six decimals, so a remain of 0.000001 or less is treated as rounding dust
  // and the debt as settled. The type is cut to a whole number before the comparison: 2.7 filters
  // as 2.
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", Json(shop_id)),
                                      StoreFilter::Eq("contactId", contact_id), StoreFilter::Eq("aliveStatus", kAlive),
                                      StoreFilter::Gt("remain", 0.000001)};
  if (type) filters.push_back(StoreFilter::Eq("type", saturating_trunc_to_i64(read_json_f64(*type))));
  return select_rows(conn, "PayBooks", StoreQuery{.filters = std::move(filters), .order = {{"time", false}}});
}

Result<std::optional<Json>> load_pay_book_with_contact(DbConn& conn, std::string_view pay_book_id,
                                                       std::string_view shop_id) {
  // aliveStatus is not filtered, so callers that need a live entry must test it themselves.
  auto found = select_first_row(
      conn, "PayBooks", {StoreFilter::Eq("payBookId", Json(pay_book_id)), StoreFilter::Eq("shopId", Json(shop_id))});
  if (!found) return fail(found.error());
  if (!*found) return std::optional<Json>();
  std::vector<Json> rows = {std::move(**found)};
  if (auto st = attach_related_records(conn, rows, "Contact", "Contacts", "contactId", "contactId",
                                       {"phone", "fullName", "contactId", "debtFromSeller", "debtFromBuyer"});
      !st)
    return fail(st.error());
  Json& entry = rows.front();
  std::int64_t type = integer_field(entry, "type");
  // Other types get no payment lookup. The checks that protect paid debts read historyPay, so they
  // depend on this step.
  if (type == kShopOwesContact || type == kContactOwesShop) {
    auto payments = find_payments_for_pay_book(conn, field_or_null(entry, "payBookId"),
                                               field_or_null(entry, "shopId"), field_or_null(entry, "contactId"));
    if (!payments) return fail(payments.error());
    Json history = Json::array();
    for (Json& p : *payments) history.push_back(std::move(p));
    entry["historyPay"] = std::move(history);
  }
  return std::optional<Json>(std::move(entry));
}

Result<Json> find_editable_pay_book(DbConn& conn, std::string_view pay_book_id, std::string_view shop_id) {
  auto entry = load_pay_book_with_contact(conn, pay_book_id, shop_id);
  if (!entry) return fail(entry.error());
  if (!*entry) return fail_code("NOT_EXIST_DEBT");
  if (auto st = check_pay_book_editable(conn, **entry, shop_id); !st) return fail(st.error());
  return std::move(**entry);
}

Result<std::vector<Json>> find_pay_books_by_ids(DbConn& conn, const Json& ids, const Json& shop_id,
                                                const Json& contact_id) {
  // An id of another shop or contact is left out without an error; a caller that needs the full
  // list must compare counts, as pay_pay_book_v2 does.
  if (!ids.is_array() || ids.empty()) return std::vector<Json>{};
  std::vector<Json> list(ids.begin(), ids.end());
  return select_rows(
      conn, "PayBooks",
      StoreQuery{.filters = {StoreFilter::In("payBookId", std::move(list)), StoreFilter::Eq("contactId", contact_id),
                             StoreFilter::Eq("shopId", shop_id)}});
}

Json index_pay_books_by_id_in_paybook(const std::vector<Json>& rows) {
  Json index = Json::object();
  // A later row with the same id replaces the earlier one.
  for (const Json& row : rows) index[text_member(row, "payBookId")] = row;
  return index;
}

Status restore_paid_debts(DbConn& conn, const std::vector<Json>& rows, const Json& map_amount) {
  for (const Json& row : rows) {
    double share = 0;
    if (const Json* v = member_of(map_amount, text_member(row, "payBookId"))) share = read_json_f64(*v);
    // A negative share runs the payment backwards: a debt with paid 500 and remain 200 that gets
    // 300 back ends with paid 200 and remain 500.
    if (auto given_back = pay_debt_share(conn, field_or_null(row, "payBookId"), row, -share); !given_back)
      return fail(given_back.error());
  }
  return {};
}

}  // namespace mirel
