/*
 * Sets the debts a shop and a contact owe each other off against one another, and takes such an
 * offset back. Clearing spreads the smaller of the two totals over the open debts of each side,
 * writes the new paid and remain values, and inserts two PayBooks rows, one per side, each with
 * its debt ids and shares. The two rows carry the same time, and cancelling relies on it to get
 * from one row to the other. Cancelling then restores both sets of debts and deletes both rows.
 */
#include "modules/money/paybook_clearing.hpp"

#include <algorithm>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/money/book_shop.hpp"
#include "modules/money/order_books.hpp"
#include "modules/money/display_text.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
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

constexpr FieldRule kClearingRules[] = {{"contactId", FieldKind::NonEmptyText, true, false}};
constexpr const char* kShopSideNote = "Tôi cấn trừ nợ cần trả cho khách";
constexpr const char* kContactSideNote = "Khách cấn trừ nợ cần trả cho shop";

double total_remain(const std::vector<Json>& rows) {
  double total = 0;
  for (const Json& row : rows) total += number_field(row, "remain");
  return total;
}

// All open debts of both sides are looked at, so a single rent order debt refuses the clearing
// even if the walk would have stopped before reaching it.
bool has_rent_order_debt(const std::vector<Json>& buyer, const std::vector<Json>& seller) {
  auto is_rent = [](const Json& row) { return field_or_null(row, "referFromName") == Json(kReferRentOrder); };
  return std::ranges::any_of(buyer, is_rent) || std::ranges::any_of(seller, is_rent);
}

// Takes up to `total` from the rows in order into `amounts` (and the rows
// into `books`). The seller walk stops only at an exact 0; the buyer walk
// also when what is left rounds to 0 at six decimals.
void walk_side(const std::vector<Json>& rows, double total, bool rounded_stop, Json& amounts, Json& books) {
  // With remains of 30, 50 and 40 and a total of 60, the first row gives 30, the second 30, and
  // the walk stops. The third row then appears in neither amounts nor books.
  double left = total;
  for (const Json& row : rows) {
    std::string id = text_member(row, "payBookId");
    books[id] = row;
    double x = std::min(number_field(row, "remain"), left);
    amounts[id] = make_json_number(x);
    left -= x;
    // The rounded stop keeps a leftover such as 0.0000001 from the subtractions from giving the
    // next debt a share of that size.
    if ((rounded_stop ? round6(left) : left) == 0) break;
  }
}

// Counts of debts brought to full settlement on each side, not sums of money.
struct ClearingTotals {
  std::int64_t seller_completed = 0;
  std::int64_t buyer_completed = 0;
};

// Writes paid + a and remain - a (six decimals) on every settled debt, into
// the store and into its row of `books`.
Result<ClearingTotals> settle(DbConn& conn, const Json& seller, const Json& buyer, Json& books) {
  ClearingTotals totals;
  for (const Json* side : {&seller, &buyer}) {
    for (const auto& [id, unused] : side->items()) {
      // A debt has one type and so sits on one side; the seller map is asked first and the buyer
      // map serves the rest.
      const Json& in_seller = field_or_null(seller, id);
      double a = read_json_f64(is_value_truthy(in_seller) ? in_seller : field_or_null(buyer, id));
      Json& row = books[id];
      // The row still holds the values from before the clearing here. It is overwritten only after
      // the store write succeeded, so books ends up showing the debts as they are after it.
      auto after = pay_debt_share(conn, Json(id), row, a);
      if (!after) return fail(after.error());
      row["remain"] = make_json_number(after->remain);
      row["paid"] = make_json_number(after->paid);
      // A debt paid in part is not counted: with shares of 30 and 30 on remains of 30 and 50, one
      // debt is settled and the other keeps 20.
      if (!after->settled()) continue;
      std::int64_t type = integer_field(row, "type");
      if (type == kShopOwesContact) ++totals.seller_completed;
      if (type == kContactOwesShop) ++totals.buyer_completed;
    }
  }
  return totals;
}

Json build_clearing_entry(const Session& session, const Json& contact_id, const std::string& time, double amount,
                          const std::string& search, std::int64_t type, const Json& amounts, const char* note) {
  // The ids are taken from the keys of amounts, so payForIds and mapAmount name the same debts.
  // Cancelling depends on that: it loads the debts by the one and restores them by the other.
  Json ids = Json::array();
  for (const auto& [id, unused] : amounts.items()) ids.push_back(id);
  Json entry = Json::object();
  entry["payForIds"] = std::move(ids);
  entry["mapAmount"] = amounts;
  entry["type"] = type;
  entry["time"] = time;
  entry["shopId"] = session.shopId;
  entry["contactId"] = contact_id;
  entry["employeeId"] = session.ownerId;
  entry["amount"] = make_json_number(amount);
  entry["typeOfMoneyId"] = nullptr;
  entry["note"] = note;
  entry["textSearch"] = search;
  return entry;
}

}  // namespace

Result<Json> check_clearing_body(const Json& body) { return pick_checked_fields(body, kClearingRules); }

Result<Json> clear_contact_debts(DbConn& conn, const Session& session, const Json& body,
                                 std::span<const EventListener> listeners) {
  auto shop = load_book_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // Reading with [] on a const object needs the key to exist, so the body must have passed
  // check_clearing_body.
  const Json& contact_id = body["contactId"];
  auto buyer = find_open_debts(conn, session.shopId, contact_id, Json(kContactOwesShop));
  if (!buyer) return fail(buyer.error());
  auto seller = find_open_debts(conn, session.shopId, contact_id, Json(kShopOwesContact));
  if (!seller) return fail(seller.error());
  double buyer_total = total_remain(*buyer), seller_total = total_remain(*seller);
  // With nothing open on one side there is nothing to set off, and the rows written below would
  // carry an amount of 0.
  if (buyer_total == 0 || seller_total == 0) return fail_code("INVALID_DATA");
  if (has_rent_order_debt(*buyer, *seller)) return fail_code("NOT_SUPPORT_CLEAR_DEBT_WITH_RENT_ORDER");
  // If the contact owes 80 and the shop 60, both sides move by 60: the shop's debts are settled in
  // full and 20 stays open on the contact's.
  double amount = std::min(buyer_total, seller_total);
  Json seller_amounts = Json::object(), buyer_amounts = Json::object(), books = Json::object();
  walk_side(*seller, amount, false, seller_amounts, books);
  walk_side(*buyer, amount, true, buyer_amounts, books);
  // The last refusal before the first write; settle below begins to change debts.
  auto contact = find_active_contact(conn, contact_id, session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  auto totals = settle(conn, seller_amounts, buyer_amounts, books);
  if (!totals) return fail(totals.error());

  // Taken once for both rows. Two separate readings of the clock could differ, and
  // cancel_clearing_debt would then not find the partner row.
  std::string time = format_now_iso();
  std::string search = search_text_of_values(
      {field_or_null(**contact, "fullName"), field_or_null(**contact, "phone"), make_json_number(amount)});
  auto shop_side = insert_row(
      conn, "PayBooks",
      build_clearing_entry(session, contact_id, time, amount, search, kSellerOffset, seller_amounts, kShopSideNote));
  if (!shop_side) return fail(shop_side.error());
  auto contact_side = insert_row(
      conn, "PayBooks",
      build_clearing_entry(session, contact_id, time, amount, search, kBuyerOffset, buyer_amounts, kContactSideNote));
  if (!contact_side) return fail(contact_side.error());

  Json payload = Json::object();
  payload["countFromSellerCompleted"] = totals->seller_completed;
  payload["countFromBuyerCompleted"] = totals->buyer_completed;
  payload["mapBuyerAmount"] = buyer_amounts;
  payload["mapSellerAmount"] = seller_amounts;
  payload["totalAmount"] = make_json_number(amount);
  payload["mapPayBooks"] = std::move(books);
  payload["contactId"] = contact_id;
  payload["time"] = time;
  payload["shop"] = std::move(*shop);
  payload["employeeId"] = session.ownerId;
  payload["contextData"] = context_data_of(session);
  // The payload gets copies of the inserted rows, so the recomputation below does not alter what
  // the listeners receive.
  payload["shopClearingDebt"] = *shop_side;
  payload["contactClearingDebt"] = *contact_side;
  process_debt_amount(conn, *contact_side);
  process_debt_amount(conn, *shop_side);
  emit_event_with(listeners, conn, session, kClearingDebt, payload);
  return Json{{"totalAmount", make_json_number(amount)}};
}

Result<Json> cancel_clearing_debt(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners) {
  auto entry = find_editable_pay_book(conn, text_member(body, "payBookId"), session.shopId);
  if (!entry) return fail(entry.error());
  std::int64_t type = integer_field(*entry, "type");
  // Either row of the pair may be named; any other kind of entry is answered as if no such debt
  // existed.
  if (type != kSellerOffset && type != kBuyerOffset) return fail_code("NOT_EXIST_DEBT");
  if (!truthy_field(*entry, "aliveStatus")) return fail_code("NO_ACTION_PAYBOOK_DIE");
  const Json& contact_id = field_or_null(*entry, "contactId");
  auto contact = find_active_contact(conn, contact_id, session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  // No stored id links the pair, so the partner is looked up as the contact's row of the opposite
  // offset type at the same time. The time is normalized so that it is compared in one form.
  auto partner = select_first_row(conn, "PayBooks",
                                  {StoreFilter::Eq("contactId", contact_id),
                                   StoreFilter::Eq("type", type == kBuyerOffset ? kSellerOffset : kBuyerOffset),
                                   StoreFilter::Eq("time", normalize_time_or_keep(field_or_null(*entry, "time")))});
  if (!partner) return fail(partner.error());
  if (!*partner) return fail_code("NOT_EXIST_DEBT");
  const Json& other = **partner;

  // The debts of both rows are loaded before anything is written, so a failed read leaves the pair
  // and its debts unchanged.
  auto own_debts = find_pay_books_by_ids(conn, field_or_null(*entry, "payForIds"), Json(session.shopId), contact_id);
  if (!own_debts) return fail(own_debts.error());
  auto other_debts = find_pay_books_by_ids(conn, field_or_null(other, "payForIds"), Json(session.shopId),
                                           field_or_null(other, "contactId"));
  if (!other_debts) return fail(other_debts.error());
  // Each row's debts are restored with that row's own shares, since mapAmount covers only its
  // side.
  if (auto st = restore_paid_debts(conn, *own_debts, field_or_null(*entry, "mapAmount")); !st) return fail(st.error());
  if (auto st = restore_paid_debts(conn, *other_debts, field_or_null(other, "mapAmount")); !st)
    return fail(st.error());
  // Both rows go together; one left behind would still record an offset whose debts have been
  // restored.
  const Json* both[] = {&*entry, &other};
  for (const Json* gone : both)
    if (auto removed =
            delete_rows(conn, "PayBooks", {StoreFilter::Eq("payBookId", field_or_null(*gone, "payBookId"))});
        !removed)
      return fail(removed.error());

  // Moving from own_debts is possible only now that the restore above has finished with it.
  std::vector<Json> all_debts = std::move(*own_debts);
  all_debts.insert(all_debts.end(), other_debts->begin(), other_debts->end());
  // The payload names the sides by type, not by which row the caller chose: if the buyer offset
  // was given, the seller amounts come from the partner.
  const Json& seller_side = type == kSellerOffset ? *entry : other;
  const Json& buyer_side = type == kSellerOffset ? other : *entry;
  Json payload = Json::object();
  payload["shopId"] = session.shopId;
  payload["contactId"] = contact_id;
  payload["amount"] = field_or_null(*entry, "amount");
  payload["mapSellerAmount"] = field_or_null(seller_side, "mapAmount");
  payload["mapBuyerAmount"] = field_or_null(buyer_side, "mapAmount");
  payload["mapPayBooks"] = index_pay_books_by_id_in_paybook(all_debts);
  payload["contextData"] = context_data_of(session);
  emit_event_with(listeners, conn, session, kCancelClearingDebt, payload);
  // Both rows are deleted by now, so the recomputation starts from the copies held in memory.
  process_debt_amount(conn, *entry);
  process_debt_amount(conn, other);
  // The caller named one row, and the answer hands back the other one that was removed with it.
  return Json{{"otherPayBook", other}};
}

}  // namespace mirel
