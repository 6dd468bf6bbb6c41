/*
 * Records one payment that settles several debts of a contact, in full or in part.
 * check_pay_v2_body turns mapAmount into a list of ids and rounded shares that add up to the
 * amount, and PayV2Input carries both to pay_pay_book_v2. There check_debts vets the whole list
 * before the first write; then the shares are taken from the debts, one payment row is inserted,
 * the running debt is recomputed and the event raised. payForIds and mapAmount must hold the same
 * ids, since the shares are looked up by the listed id.
 */
#include "modules/money/paybook_payment.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>

#include "http/field_rules.hpp"
#include "text/number_text.hpp"
#include "modules/money/book_shop.hpp"
#include "modules/money/order_books.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/money.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook.hpp"
#include "modules/money/paybook_entries.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
constexpr FieldRule kPayV2Rules[] = {
    {"contactId", K::NonEmptyText, true, false},
    {"employeeId", K::Text, false, true},
    {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},
    {"amount", K::NonNegativeNumber, true, false},
    {"time", K::NotFutureTime, true, false},
    {"mapAmount", K::Object, false, false},
    {"typeOfMoneyId", K::NonEmptyText, true, false},
};

constexpr const char* kMixedTypes =
    "Không được thanh toán cho các khoản nợ khác loại trong cùng 1 lượt. Vui lòng tách thành nhiều lượt thanh toán.";

// What the checks of the loaded debts leave: the rows by id, the types seen
// and the time the payment moves to.
struct CheckedDebts {
  // The rows are moved in here, so after the checks this map is the place to read them, not the
  // loaded vector. latest stays empty unless a debt is later than the payment.
  Json mapPayBooks = Json::object();
  std::set<std::int64_t> types;
  std::optional<std::int64_t> latest;
};

Result<CheckedDebts> check_debts(std::vector<Json>& rows, const PayV2Input& input) {
  CheckedDebts out;
  const std::int64_t paid_at = time_value_to_millis(input.body["time"]).value_or(0);
  for (Json& row : rows) {
    if (is_pay_book_payment(row)) return fail_code("NOT_EXIST_DEBT");
    if (!truthy_field(row, "aliveStatus")) return fail_code("NO_ACTION_PAYBOOK_DIE");
    std::int64_t debt_at = time_value_to_millis(field_or_null(row, "time")).value_or(0);
    // A payment may not stand before its debt. On the same local day it is moved to one second
    // after the latest such debt: paid at 09:00 with debts at 10:00:05 and 11:00:00, latest
    // becomes 11:00:01. On different days it is refused.
    if (paid_at < debt_at) {
      if (local_day_of_millis(debt_at) != local_day_of_millis(paid_at)) return fail_code("INVALID_PAY_TIME");
      out.latest = std::max(out.latest.value_or(debt_at + 1000), debt_at + 1000);
    }
    std::string id = text_member(row, "payBookId");
    double share = number_field(input.mapAmount, id);
    // A share can be 0 here although the body check skips zeros: 0.0000001 is above 0 but rounds
    // to 0. remain is rounded too, so a stored 299.9999999 can still be settled with 300.
    if (share == 0 || share > round6(number_field(row, "remain"))) return fail_code("AMOUNT_INVALID");
    out.types.insert(integer_field(row, "type"));
    out.mapPayBooks[id] = std::move(row);
  }
  return out;
}

// time is passed apart from the body because it may have been moved past a debt. Without a contact
// the row is still built, with a search text from just the note and amount.
Json payment_row(const Session& session, const PayV2Input& input, const Json& time, std::int64_t type,
                 const std::optional<Json>& contact) {
  const Json& body = input.body;
  Json no_contact = Json::object();
  const Json& who = contact ? *contact : no_contact;
  Json row = Json::object();
  row["payForIds"] = input.payForIds;
  row["mapAmount"] = input.mapAmount;
  row["type"] = type;
  row["time"] = normalize_time_or_keep(time);
  row["shopId"] = session.shopId;
  row["contactId"] = body["contactId"];
  row["employeeId"] = session.ownerId;
  row["amount"] = make_json_number(round6(read_json_f64(body["amount"])));
  row["note"] = field_or_null(body, "note");
  row["noteImages"] = clone_json_array_field(body, "noteImages");
  row["typeOfMoneyId"] = body["typeOfMoneyId"];
  row["textSearch"] = search_text_of_values(
      {field_or_null(who, "fullName"), field_or_null(who, "phone"), field_or_null(body, "note"), body["amount"]});
  return row;
}

}  // namespace

Result<PayV2Input> check_pay_v2_body(const Json& raw) {
  auto body = pick_checked_fields(raw, kPayV2Rules);
  if (!body) return fail(body.error());
  PayV2Input input{std::move(*body), Json::array(), Json::object()};
  double sum = 0;
  const Json shares = object_field_or_empty(input.body, "mapAmount");
  for (const auto& [id, value] : shares.items()) {
    auto read = read_rule_number(value);
    if (!read || *read < 0) return fail_code("validate");
    const double share = *read;
    // A zero share means the debt was not chosen: {A: 300, B: 0, C: 200} leaves A and C in
    // payForIds with a sum of 500. A negative share refuses the whole body.
    if (share <= 0) continue;
    input.payForIds.push_back(id);
    input.mapAmount[id] = make_json_number(round6(share));
    sum += share;
  }
  double amount = round6(read_json_f64(input.body["amount"]));
  sum = round6(sum);
  // Both sides went through round6, which makes the exact comparison usable: 0.1 + 0.2 is slightly
  // above 0.3 as a double but rounds to the same value.
  if (amount != sum)
    return fail(make_invalid_data_error(
        fmt::format("Tổng tiền thanh toán ({}đ) không khớp với tổng số tiền trả cho các khoản nợ ({}đ)",
                    money_text_six_then_three(amount), money_text_six_then_three(sum))));
  // Reached with amount 0 and no positive share; a positive amount without shares has already
  // failed the sum check.
  if (input.payForIds.empty()) return fail(make_invalid_data_error("Phải chọn ít nhất 1 khoản nợ để thanh toán"));
  return input;
}

Result<Json> pay_pay_book_v2(DbConn& conn, const Session& session, const PayV2Input& input,
                             std::span<const EventListener> listeners) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json& contact_id = input.body["contactId"];
  auto rows = find_pay_books_by_ids(conn, input.payForIds, Json(session.shopId), contact_id);
  if (!rows) return fail(rows.error());
  // Fewer rows than ids means an id that does not exist in this shop or belongs to another
  // contact, and the whole payment is refused.
  if (rows->size() != input.payForIds.size()) return fail_code("NOT_EXIST_DEBT");
  auto debts = check_debts(*rows, input);
  if (!debts) return fail(debts.error());
  Json time = input.body["time"];
  if (debts->latest)
    if (auto moved = format_time_millis(*debts->latest)) time = *moved;
  // One payment row has one type, which gives the direction of the money, so it cannot cover debts
  // of both sides.
  if (debts->types.size() > 1) return fail(make_invalid_data_error(kMixedTypes));
  // A contact that is not found does not stop the payment; it just leaves the name and phone out
  // of the search text.
  auto contact = find_active_contact(conn, contact_id, session.shopId);
  if (!contact) return fail(contact.error());

  std::int64_t type = kContactPaysShop;
  std::int64_t completed = 0;
  for (const Json& id_value : input.payForIds) {
    const std::string& id = id_value.get_ref<const std::string&>();
    Json& row = debts->mapPayBooks[id];
    auto after = pay_debt_share(conn, id_value, row, number_field(input.mapAmount, id));
    if (!after) return fail(after.error());
    // The new values are copied into the row so that listeners find the debts in mapPayBooks as
    // they stand after the payment.
    row["remain"] = make_json_number(after->remain);
    row["paid"] = make_json_number(after->paid);
    if (after->settled()) ++completed;
    // The debts share one type by now, so the first one already decides between the two payment
    // types.
    if (integer_field(row, "type") == kShopOwesContact) type = kShopPaysContact;
  }
  auto payment = insert_row(conn, "PayBooks", payment_row(session, input, time, type, *contact));
  if (!payment) return fail(payment.error());

  Json payload = Json::object();
  payload["countCompleted"] = completed;
  payload["payForIds"] = input.payForIds;
  payload["mapPayBooks"] = std::move(debts->mapPayBooks);
  payload["mapAmount"] = input.mapAmount;
  payload["contactId"] = contact_id;
  payload["type"] = type;
  payload["payId"] = field_or_null(*payment, "payBookId");
  payload["amount"] = field_or_null(*payment, "amount");
  payload["time"] = field_or_null(*payment, "time");
  payload["typeOfMoneyId"] = input.body["typeOfMoneyId"];
  payload["note"] = field_or_null(input.body, "note");
  payload["shop"] = std::move(*shop);
  payload["employeeId"] = session.ownerId;
  payload["contextData"] = context_data_of(session);
  // The recompute runs before the event here, so listeners work with running debts that already
  // include the payment; for hand-recorded debts the order is the reverse.
  process_debt_amount(conn, *payment);
  emit_event_with(listeners, conn, session, kPayPayBookV2, payload);
  return Json::object();
}

}  // namespace mirel
