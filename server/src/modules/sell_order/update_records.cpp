/*
 * Turns the working values of one order edit into the JSON that gets stored and announced. The
 * values build on each other: the extra fields and the search text go into the row update, the row
 * update is laid over the stored order to give the new order record, and that record goes into the
 * event payload. Each builder takes the edit as const and works on copies, so the edit still holds
 * the values from before the update when the payload is put together. The payment plan stands
 * apart and needs just the recorded payments and the new total.
 */
#include "modules/sell_order/update_records.hpp"

#include <optional>
#include <utility>

#include "modules/orders/lines.hpp"
#include "modules/orders/order_summaries.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "modules/orders/order_search_text.hpp"
#include "modules/orders/tracking_time.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The time stamp a changed time also moves, by the stored status.
const char* status_time_key(std::int64_t status) {
  if (status == kOrderDelivering) return "deliveringTime";
  if (status == kOrderCompleted) return "receivedTime";
  return nullptr;
}

void add_changed_time(const SellOrderEdit& edit, Json& extra) {
  const Json time = clone_field_value(edit.body, "time");
  extra["time"] = time;
  extra["changeStatusTime"] = time;
  const std::int64_t status = edit.storedStatus;
  // Any other status stops here with time and changeStatusTime moved. A confirmed order goes on
  // but gets a null key below, so of the status stamps it moves trackingTime alone.
  if (status != kOrderConfirmed && status != kOrderDelivering && status != kOrderCompleted) return;
  if (const char* key = status_time_key(status)) extra[key] = time;
  extra["trackingTime"] = stamp_order_tracking_time(edit.stored, time, status);
}

std::string joined_line_notes(std::span<const Json> lines) {
  std::string joined;
  bool first = true;
  for (const std::string& note : collect_note_texts(lines)) {
    if (!first) joined += ' ';
    joined += note;
    first = false;
  }
  return joined;
}

// A changed netAmount as a number: a JSON number as sent, a numeric text
// (it passed the body rules) as the number it reads.
Json net_amount_as_number(const Json& net_amount) {
  if (net_amount.is_number()) return net_amount;
  return make_json_number(read_json_f64(net_amount));
}

// The customer's unpaid remainder this edit adds (received orders only).
double projected_debt_change(const SellOrderEdit& edit, const Json& record) {
  // record is the stored order with the update already merged in, so netAmount and moneyPay here
  // are the values after the edit, a lowered moneyPay included.
  if (integer_field(record, "statusOfOrder") != kOrderCompleted) return 0;
  const double unpaid = number_field(record, "netAmount") - number_field(record, "moneyPay");
  if (read_string_field(edit.stored, "contactId") != read_string_field(record, "contactId")) return unpaid;
  // With the same customer, the old remainder is taken off, because that customer's debt already
  // holds it. Stored total 100 with 60 paid, new total 150: 90 + (60 - 100) = 50 more debt. A new
  // customer takes over the full 90.
  return unpaid + (number_field(edit.stored, "moneyPay") - number_field(edit.stored, "netAmount"));
}

}  // namespace

Json build_update_extra_fields(const SellOrderEdit& edit) {
  Json extra = Json::object();
  if (edit.changes.contains("time")) add_changed_time(edit, extra);
  if (edit.changes.contains("contactId")) {
    extra["contactId"] = edit.contactId;
    extra["turnVisit"] = clone_field_value(edit.contact, "numberOfVisit");
  }
  extra["noQuantity"] = make_json_number(total_line_quantity(edit.lines));
  extra["noProduct"] = static_cast<std::int64_t>(count_line_products(edit.lines));
  return extra;
}

std::string build_update_search_text(const SellOrderEdit& edit) {
  const std::string code = read_string_field(edit.stored, "orderCode");
  const std::optional<std::string> second = read_opt_string_field(edit.stored, "optionOrderCode");
  if (integer_field(edit.body, "kindOfOrder") == kOrderKindRepair) {
    const std::optional<std::string> extras[] = {read_repair_device_name(edit.lines)};
    return build_order_search_text(code, second, edit.contact, {.contactCode = true, .extraPhones = false}, extras);
  }
  std::optional<std::string> note = read_opt_string_field(edit.body, "note");
  // An empty note counts as no note, so note_or_stored_note gets the same input whether the body
  // leaves the note out or sends it blank.
  if (note && note->empty()) note.reset();
  const std::optional<std::string> extras[] = {note_or_stored_note(note, edit.stored), joined_line_notes(edit.lines)};
  return build_order_search_text(code, second, edit.contact, {.contactCode = true, .extraPhones = true}, extras);
}

Json build_order_update_record(const SellOrderEdit& edit, std::string search_text, const Json& extra_fields) {
  Json record = Json::object();
  record["textSearch"] = std::move(search_text);
  for (auto it = edit.body.begin(); it != edit.body.end(); ++it) {
    // Body entries the change record doesn't name are left out, so the row update doesn't touch
    // those fields.
    if (edit.changes.contains(it.key())) record[it.key()] = it.value();
  }
  // Runs after the body's entries, so a derived value wins where both hold the same key, such as
  // time or contactId.
  for (auto it = extra_fields.begin(); it != extra_fields.end(); ++it) record[it.key()] = it.value();
  // Has to follow both loops, since it reads the metaInfo they may have put into record. With none
  // there, an empty object is merged and the stored metaInfo is written back.
  record["metaInfo"] =
      merge_object_fields(member_of(edit.stored, "metaInfo"), clone_object_or_empty(member_of(record, "metaInfo")));
  // A cut of the total, down to 0, never leaves more recorded as paid than
  // the order is worth: the payments are cut back to the same total.
  const Json* net_amount = member_of(record, "netAmount");
  // netAmount is in record when the total changed, so an edit that leaves the total alone skips
  // this block. Stored moneyPay 100 and new total 80 give moneyPay 80, replacing a moneyPay copied
  // from the body; a new total of 120 changes nothing here.
  if (net_amount != nullptr && !net_amount->is_null() &&
      number_field(edit.stored, "moneyPay") > read_json_f64(*net_amount)) {
    record["moneyPay"] = net_amount_as_number(*net_amount);
    record["moneyFromCustomer"] = clone_field_value(edit.stored, "moneyFromCustomer");
  }
  return record;
}

// Gives one entry for each payment, uncut ones included. Payments of 50, 30 and 40 against a new
// total of 60 come out as 50, 10 and 0.
std::vector<PayCut> plan_payment_cut_back(std::span<const Json> pays, double new_total) {
  std::vector<PayCut> cuts;
  cuts.reserve(pays.size());
  double remaining = new_total;
  for (const Json& pay : pays) {
    const Json* origin = member_of(pay, "originAmount");
    const double amount = number_field(pay, "amount");
    const double difference = remaining - amount;
    // A payment cut for the second time keeps its first amount: one recorded as 50 and since cut
    // to 30 still reports 50. Without a truthy originAmount, the current amount becomes the
    // origin.
    cuts.push_back({.orderPayId = read_string_field(pay, "orderPayId"),
                    .originAmount = is_json_truthy(origin) ? read_number_or_zero(origin) : amount,
                    .amount = difference >= 0 ? amount : remaining});
    // Held at 0 once the total is used up; a negative rest would turn into a negative amount for
    // the next payment.
    remaining = difference >= 0 ? difference : 0;
  }
  return cuts;
}

Json build_new_order_record(const SellOrderEdit& edit, const Json& update_record) {
  Json order = merge_object_fields(&edit.stored, update_record);
  // A copy takes the projected debt. edit.contact keeps the debt from before the edit, and that is
  // what the event payload sends as newCustomer.
  Json contact = edit.contact;
  contact["debtFromBuyer"] =
      make_json_number(number_field(edit.contact, "debtFromBuyer") + projected_debt_change(edit, order));
  order["Contact"] = std::move(contact);
  // Copied as well, so the products are attached to the lines of this record and not to
  // edit.lines.
  std::vector<Json> lines = edit.lines;
  attach_line_products(lines, edit.products);
  order["SellLines"] = Json(std::move(lines));
  return order;
}

Json build_update_event_payload(const SellOrderEdit& edit, const Session& session, const Json& new_order) {
  const std::optional<std::string> time = normalize_time_value(field_or_null(edit.body, "time"));
  Json payload = Json::object();
  payload["changedData"] = edit.changes;
  payload["newOrder"] = new_order;
  payload["oldOrder"] = edit.stored;
  payload["newCustomer"] = edit.contact;
  payload["shop"] = edit.shop;
  payload["mapOldProducts"] = edit.oldStockProducts;
  payload["mapNewProducts"] = edit.products;
  // The normalized time, not the body's own text; null when normalize_time_value gives nothing.
  payload["time"] = time ? Json(*time) : Json(nullptr);
  payload["employeeId"] = edit.employeeId;
  payload["inventoryData"] = edit.stockChanges;
  payload["refundData"] = edit.refundData;
  payload["contextData"] = new_shop_record(session, Json::object());
  return payload;
}

}  // namespace mirel
