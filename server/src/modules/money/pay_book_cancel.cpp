/*
 * Reverses a pay-book payment: loads the debts it paid, checks them against the order payments,
 * deletes the payment row, returns each share, tells the listeners and refreshes the contact's
 * debt. The check comes before the first write, so a mismatch leaves the book unchanged.
 */
#include "modules/money/order_books.hpp"

#include <string>
#include <utility>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/orders/store.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status cancel_pay_book_payment(DbConn& conn, const Session& session, const Json& payment,
                               std::span<const EventListener> listeners) {
  const Json& ids = array_field_or_empty(payment, "payForIds");
  // Only debts of the payment's own contact and shop are loaded. An id in payForIds outside them
  // is missing from related, and the check below then refuses.
  auto debts =
      select_rows(conn, "PayBooks",
                  StoreQuery{.filters = {StoreFilter::In("payBookId", std::vector<Json>(ids.begin(), ids.end())),
                                         StoreFilter::Eq("contactId", field_or_null(payment, "contactId")),
                                         StoreFilter::Eq("shopId", session.shopId)}});
  if (!debts) return fail(debts.error());
  Json related = index_pay_books_by_id(*debts);
  auto to_cancel = check_order_pays_match_pay_books(conn, payment, related);
  if (!to_cancel) return fail(to_cancel.error());
  auto removed = delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", read_string_field(payment, "payBookId"))});
  if (!removed) return fail(removed.error());
  const Json* shares = member_of(payment, "mapAmount");
  for (const Json& debt : *debts) {
    const std::string id = read_string_field(debt, "payBookId");
    // A debt without a share in mapAmount gets 0 back and keeps its figures.
    const double share = read_number_or_zero(shares != nullptr ? member_of(*shares, id) : nullptr);
    // The share moves from paid to remain: paid 100, remain 50 and share 40 become 60 and 90.
    Json changes = {{"paid", make_json_number(number_field(debt, "paid") - share)},
                    {"remain", make_json_number(share + number_field(debt, "remain"))}};
    auto restored = update_rows(conn, "PayBooks", changes, {StoreFilter::Eq("payBookId", id)});
    if (!restored) return fail(restored.error());
  }
  // mapRelatePayBook was indexed before the updates, so listeners see the debts with the payment
  // still counted.
  Json payload = {{"payBook", payment},
                  {"mapRelatePayBook", std::move(related)},
                  {"contextData", new_shop_record(session, Json::object())},
                  {"orderPaysToCancel", std::move(*to_cancel)}};
  emit_event_with(listeners, conn, session, kCancelPayData, payload);
  return refresh_contact_debt_after_payment(conn, payment);
}

}  // namespace mirel
