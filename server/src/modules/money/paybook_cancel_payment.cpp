/*
 * Undoes a pay-book payment in one pass: load and check, delete the row, give the debts their
 * shares back, then tell the listeners. The order payments to take back are found between the
 * checks and the delete, so every refusal written here comes before the first write. The debts
 * read once serve three uses: the match against OrderPays, the restore, and the event payload.
 */
#include "modules/money/paybook_cancel_payment.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "modules/money/order_books.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook_entries.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kMissingDebt = "Thiếu khoản nợ liên quan. Vui lòng đối soát trước khi hủy thanh toán.";
constexpr const char* kOrderPayMismatch =
    "Thanh toán của đơn không khớp sổ nợ. Vui lòng đối soát trước khi hủy giao dịch.";

// The string test must come first, because get_ref on a value of another type throws.
bool is_document_debt(const Json& debt) {
  const Json& kind = field_or_null(debt, "referFromName");
  if (!kind.is_string()) return false;
  const auto& k = kind.get_ref<const std::string&>();
  return k == kReferSellOrder || k == kReferImportOrder || k == kReferReturnOrder || k == kReferReturnImport;
}

// A number as is, a text trimmed and read (0 when it does not), a bool 1/0,
// anything else 0; then rounded to six decimals.
double share_value(const Json& value) { return round6(number_if_readable(value).value_or(0)); }

// The order payment made at `paid_at` with `share`: the only candidate, or
// the one with the single greatest createdAt; none when there is no such
// candidate or the choice is ambiguous.
const Json* matching_order_pay(const std::vector<Json>& pays, std::optional<std::int64_t> paid_at, double share) {
  // Times are compared as milliseconds, so two spellings of one instant match, and two empty
  // optionals are equal as well. Shares are compared exactly, which works because both sides went
  // through round6: 0.1 + 0.2 and 0.3 both become 0.3.
  std::vector<const Json*> candidates;
  for (const Json& pay : pays)
    if (time_value_to_millis(field_or_null(pay, "time")) == paid_at &&
        share_value(field_or_null(pay, "amount")) == share)
      candidates.push_back(&pay);
  // A lone candidate is taken before createdAt is looked at, so it matches even when that field
  // cannot be read.
  if (candidates.size() == 1) return candidates.front();
  const Json* newest = nullptr;
  std::int64_t best = 0;
  bool tie = false;
  for (const Json* c : candidates) {
    auto created = time_value_to_millis(field_or_null(*c, "createdAt"));
    // Among several candidates, one unreadable createdAt leaves the newest undecided, so none is
    // chosen.
    if (!created) return nullptr;
    // A strictly later row clears an earlier tie: created at 5, 5, 9 gives the third row, while 5,
    // 9, 9 ends in a tie and gives none. With no candidates the loop does not run and newest stays
    // null.
    if (!newest || *created > best) {
      newest = c;
      best = *created;
      tie = false;
    } else if (*created == best) {
      tie = true;
    }
  }
  return tie ? nullptr : newest;
}

}  // namespace

Result<Json> find_order_pays_to_cancel(DbConn& conn, const Json& payment, const Json& map_relate_pay_book) {
  Json result = Json::object();
  const Json& ids = field_or_null(payment, "payForIds");
  if (!ids.is_array()) return result;
  const auto paid_at = time_value_to_millis(field_or_null(payment, "time"));
  for (const Json& id_value : ids) {
    std::string id = id_value.is_string() ? id_value.get<std::string>() : std::string();
    const Json* debt = member_of(map_relate_pay_book, id);
    // This refusal comes before the kind test, since the kind of a debt that was not found cannot
    // be known.
    if (!debt) return fail(make_invalid_data_error(kMissingDebt));
    if (!is_document_debt(*debt)) continue;
    // All payments of the document are read, not just those at paid_at, because the whole list
    // goes into the result.
    auto pays = select_rows(conn, "OrderPays",
                            StoreQuery{.filters = {StoreFilter::Eq("orderId", field_or_null(*debt, "referFromId"))},
                                       .order = {{"time", false}}});
    if (!pays) return fail(pays.error());
    // A share missing from mapAmount reads as 0 and then matches only an order payment of 0.
    double share = share_value(field_or_null(field_or_null(payment, "mapAmount"), id));
    const Json* chosen = matching_order_pay(*pays, paid_at, share);
    if (!chosen) return fail(make_invalid_data_error(kOrderPayMismatch));
    Json entry = Json::object();
    // chosen points into *pays, so the rows must not be moved or changed before this copy is made.
    entry["payment"] = *chosen;
    entry["payments"] = Json(*pays);
    result[id] = std::move(entry);
  }
  return result;
}

Result<Json> cancel_pay_data(DbConn& conn, const Session& session, const Json& body,
                             std::span<const EventListener> listeners) {
  auto payment = find_editable_pay_book(conn, text_member(body, "payBookId"), session.shopId);
  if (!payment) return fail(payment.error());
  if (!is_pay_book_payment(*payment)) return fail_code("NOT_EXIST_DEBT");
  if (!truthy_field(*payment, "aliveStatus")) return fail_code("NO_ACTION_PAYBOOK_DIE");
  auto contact = find_active_contact(conn, field_or_null(*payment, "contactId"), session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  auto debts = find_pay_books_by_ids(conn, field_or_null(*payment, "payForIds"), field_or_null(*payment, "shopId"),
                                     field_or_null(*payment, "contactId"));
  if (!debts) return fail(debts.error());
  // Built before the restore below, so the payload shows the debts with paid and remain as they
  // were read.
  Json related = index_pay_books_by_id_in_paybook(*debts);
  auto to_cancel = find_order_pays_to_cancel(conn, *payment, related);
  if (!to_cancel) return fail(to_cancel.error());
  auto removed = delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", body["payBookId"])});
  if (!removed) return fail(removed.error());
  if (auto st = restore_paid_debts(conn, *debts, field_or_null(*payment, "mapAmount")); !st) return fail(st.error());

  Json payload = Json::object();
  // Copied rather than moved, because the payment is needed again for process_debt_amount after
  // its row is gone.
  payload["payBook"] = *payment;
  payload["mapRelatePayBook"] = std::move(related);
  payload["contextData"] = context_data_of(session);
  payload["orderPaysToCancel"] = std::move(*to_cancel);
  emit_event_with(listeners, conn, session, kCancelPayData, payload);
  process_debt_amount(conn, *payment);
  return Json::object();
}

}  // namespace mirel
