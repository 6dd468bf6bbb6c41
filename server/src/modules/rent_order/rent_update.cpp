/*
 * Turns an edited rental into a patch and writes it, passing one RentEdit through every step.
 * load_edit_parties gathers the stored order, customer and shop; keep_stored_payments and
 * check_edit turn the request into checked figures; stamp_edit adds status, points and counts.
 * After that the old lines give way to the new, the patch is written, and a changed customer takes
 * over the booking count and receipt. The steps depend on this order, since later ones read what
 * earlier ones put into the edit. The first failure reported by a step ends the run.
 */
#include "modules/rent_order/rent_update.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "modules/contact/sale_counters.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/rent_order/rent_body_rules.hpp"
#include "modules/orders/detail.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/order_summaries.hpp"
#include "modules/orders/store.hpp"
#include "modules/rent_order/pay_summary.hpp"
#include "modules/rent_order/rent_amount_check.hpp"
#include "modules/rent_order/rent_amounts.hpp"
#include "modules/rent_order/rent_receipts.hpp"
#include "modules/rent_order/rent_times.hpp"
#include "modules/orders/line_costs.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kEditedType = 3;

// An edit on its way to the store: the change set and what it is checked
// against.
struct RentEdit {
  // Starts as a copy of the request body, gains the derived figures on the way and ends as the
  // patch written over the stored order.
  Json changes = {};
  std::vector<Json> lines = {};
  Json stored = {};  // the order before the edit, with Contact, SellLines, OrderPays
  Json customer = {};
  Json shop = {};
  // Set by check_edit and used again at the end, when the products are attached to the returned
  // lines.
  Json products = {};
  std::string employeeId = {};
  bool customerChanged = false;
};

// The stored rental, the customer (and on a change the old one), the status
// and the shop, in the order they are refused.
Status load_edit_parties(DbConn& conn, const Session& session, RentEdit& edit) {
  const std::string order_id = read_string_field(edit.changes, "orderId");
  auto stored = load_order_detail(conn, session.shopId, order_id, true);
  if (!stored) return fail(stored.error());
  // A missing order and an order of another kind get the same code, so a sale cannot be edited
  // through this path.
  if (!*stored || integer_field(**stored, "kindOfOrder") != kOrderKindRent) return fail_code("NOT_EXIST_ORDER");
  edit.stored = std::move(**stored);
  const std::string contact_id = read_string_field(edit.changes, "contactId");
  auto customer = find_contact_by_id(conn, session.shopId, contact_id, true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  edit.customer = std::move(**customer);
  const std::string old_contact = read_string_field(edit.stored, "contactId");
  edit.customerChanged = contact_id != old_contact;
  if (edit.customerChanged) {
    // The old customer is looked up only to prove that it exists; the record is dropped, because
    // move_to_new_customer needs no more than its id.
    auto old = find_contact_by_id(conn, session.shopId, old_contact, true);
    if (!old) return fail(old.error());
    if (!*old) return fail_code("NOT_EXIST_CUSTOMER");
    // Points redeemed on the stored order and points asked for in the request both block a change
    // of customer; this check is not reached while the customer stays the same.
    if (truthy_field(edit.stored, "redeemId") || truthy_field(edit.changes, "redeemId"))
      return fail_invalid_data(
          "Không thể cập nhật đơn có giảm giá từ điểm khi đổi khách hàng. Vui lòng hủy đơn rồi tạo đơn mới.");
  }
  // Comes after the customer checks, so a missing customer is reported before a wrong status.
  // stamp_edit relies on it when it writes the same status back.
  if (integer_field(edit.stored, "statusOfOrder") != kRentDepositHeld)
    return fail_invalid_data("Chỉ có thể cập nhật đơn thuê khi đơn đang ở trạng thái Đang cọc");
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  edit.shop = std::move(*shop);
  return {};
}

// The stored extraInfo with only rentDays taken from the request, and the
// paid amounts the amount check compares (the summary replaces them).
void keep_stored_payments(RentEdit& edit) {
  Json& c = edit.changes;
  // Starts from the stored object, so payment lists sent in the request's extraInfo are lost once
  // c["extraInfo"] is overwritten below.
  Json extra = clone_object_or_empty(member_of(edit.stored, "extraInfo"));
  const Json* sent = get_object_field(c, "extraInfo");
  const Json* days = sent != nullptr ? member_of(*sent, "rentDays") : nullptr;
  if (days != nullptr && !days->is_null()) extra["rentDays"] = *days;
  const double deposit = number_field_or_nan(extra, "depositHoldDate");
  const double net = number_field_or_nan(c, "netAmount");
  c["extraInfo"] = std::move(extra);
  // The deposit counts as paid only up to the new net amount: a deposit of 500 against a net of
  // 300 gives moneyPay 300 and moneyFromCustomer 500. If either is NaN the deposit is passed on as
  // it is, because std::min has no meaningful order for NaN.
  c["moneyPay"] = make_json_number(std::isnan(net) || std::isnan(deposit) ? deposit : std::min(deposit, net));
  c["moneyFromCustomer"] = make_json_number(deposit);
}

// The checks of a new order, then the line figures and the payment summary.
Status check_edit(DbConn& conn, const Session& session, RentEdit& edit) {
  Json& c = edit.changes;
  if (auto ordered = check_rent_order_times(c, edit.shop, get_now_millis()); !ordered) return ordered;
  auto products = load_line_products(conn, session.shopId, edit.lines);
  if (!products) return fail(products.error());
  edit.products = std::move(*products);
  if (auto exist = check_line_products_exist(conn, edit.lines, edit.products); !exist) return exist;
  if (auto offers = check_rent_offers_and_amounts(c, edit.lines, edit.shop, edit.customer, &edit.stored); !offers)
    return offers;
  build_order_meta_info(c, edit.lines, edit.products);
  set_line_cost_prices(edit.lines, edit.products);
  set_order_profit(c, allocate_rent_amounts_to_lines(edit.lines, edit.products, c));
  // Works on the stored order with the changes over it, so it needs the extraInfo that
  // keep_stored_payments put into c and the new netAmount together.
  write_rent_pay_summary_fields(c, rebuild_rent_pay_summary(merge_object_fields(&edit.stored, c)));
  return fill_lines_from_products(edit.lines, edit.products);
}

// The search text: the stored codes, the customer, the note, the line notes.
std::string edit_search_text(const RentEdit& edit) {
  const Json& cu = edit.customer;
  std::vector<std::optional<std::string>> parts = {format_json_scalar(member_of(edit.stored, "orderCode")),
                                                   format_json_scalar(member_of(edit.stored, "optionOrderCode")),
                                                   format_json_scalar(member_of(cu, "phone")),
                                                   format_json_scalar(member_of(cu, "contactCode"))};
  for (const Json& phone : read_array_items(member_of(cu, "extraPhones"))) parts.push_back(format_json_scalar(phone));
  parts.push_back(format_json_scalar(member_of(cu, "fullName")));
  const Json* note = truthy_member_of(edit.changes, "note");
  parts.push_back(format_json_scalar(note != nullptr ? note : member_of(edit.stored, "note")));
  const std::vector<std::string> notes = collect_note_texts(edit.lines);
  std::string line_notes;
  for (std::size_t i = 0; i < notes.size(); ++i) line_notes += (i > 0 ? " " : "") + notes[i];
  parts.push_back(std::move(line_notes));
  // The views point into the strings of parts, so parts must be complete before this line and must
  // not change until the text is built.
  std::vector<std::optional<std::string_view>> views(parts.begin(), parts.end());
  return normalize_search_text(views);
}

// The figures the order takes from its status, time, customer and lines.
void stamp_edit(RentEdit& edit) {
  Json& c = edit.changes;
  c["statusOfOrder"] = kRentDepositHeld;
  c["rewardPoint"] = make_json_number(compute_rent_reward_points(c, edit.shop, edit.customer, std::nullopt));
  Json tracking = clone_object_or_empty(member_of(edit.stored, "trackingTime"));
  // Without a request time changeStatusTime is left out of the patch, so the stored one stays, and
  // trackingTime is written back as a plain copy.
  if (c.contains("time")) {
    c["changeStatusTime"] = c["time"];
    tracking[std::to_string(kRentDepositHeld)] = c["time"];
  }
  c["trackingTime"] = std::move(tracking);
  c["turnVisit"] = clone_field_value(edit.customer, "numberOfVisit");
  c["noQuantity"] = make_json_number(total_rent_line_quantity(edit.lines));
  c["noProduct"] = count_line_products(edit.lines);
}

// The new lines in place of the old; without a request time they keep the
// order's stored time and status time.
Status replace_edit_lines(DbConn& conn, RentEdit& edit, const std::string& order_id) {
  const std::string shop_id = read_string_field(edit.stored, "shopId");
  // The delete goes by order id, so it has to run before the insert; afterwards it would take the
  // new lines as well.
  if (auto removed = delete_order_lines(conn, order_id, shop_id); !removed) return removed;
  const bool timed = edit.changes.contains("time");
  const Json time = timed ? edit.changes["time"] : clone_field_value(edit.stored, "time");
  const Json status_time = timed ? edit.changes["time"] : clone_field_value(edit.stored, "changeStatusTime");
  const std::string contact_id = read_string_field(edit.changes, "contactId");
  // Status and kind are read from the stored order, which load_edit_parties has already held to a
  // rental with its deposit held, so they agree with the values in the patch.
  const LineOwner owner{.shopId = shop_id,
                        .orderId = order_id,
                        .employeeId = edit.employeeId,
                        .contactId = contact_id,
                        .time = time,
                        .changeStatusTime = status_time,
                        .orderStatus = integer_field(edit.stored, "statusOfOrder"),
                        .kindOfOrder = integer_field(edit.stored, "kindOfOrder")};
  return insert_order_lines(conn, owner, edit.lines);
}

// A booking handed to another customer: the booking counters and the
// deposit receipt follow it.
Status move_to_new_customer(DbConn& conn, const RentEdit& edit, const std::string& order_id) {
  const std::string old_contact = read_string_field(edit.stored, "contactId");
  const std::string new_contact = read_string_field(edit.customer, "contactId");
  if (auto moved = move_booking_count(conn, old_contact, new_contact); !moved) return moved;
  return move_deposit_receipt(conn, edit.shop, order_id, new_contact, field_or_null(edit.customer, "fullName"),
                              edit.stored);
}

}  // namespace

Result<UpdateRentOrderRequest> read_update_rent_order_request(Json& body) {
  auto lines = validate_rent_order_body(body, true);
  if (!lines) return fail(lines.error());
  return UpdateRentOrderRequest{std::move(body), std::move(*lines)};
}

Result<Json> update_rent_order(DbConn& conn, const Session& session, const UpdateRentOrderRequest& request,
                               std::span<const EventListener> listeners) {
  // Works on copies, since the request is const while the edit adds, overwrites and removes keys.
  RentEdit edit{.changes = request.body, .lines = request.lines};
  const std::string order_id = read_string_field(edit.changes, "orderId");
  if (auto loaded = load_edit_parties(conn, session, edit); !loaded) return fail(loaded.error());
  Json& c = edit.changes;
  const std::optional<std::string> sent = format_json_scalar(member_of(c, "employeeId"));
  // A missing, null or empty employeeId falls back to the session's owner.
  edit.employeeId = sent && !sent->empty() ? *sent : session.ownerId;
  // These four overwrite whatever the body carried, so the request cannot choose the shop or the
  // kind of order.
  c["kindOfOrder"] = kOrderKindRent;
  c["orderType"] = kEditedType;
  c["shopId"] = session.shopId;
  c["employeeId"] = edit.employeeId;
  keep_stored_payments(edit);
  if (auto checked = check_edit(conn, session, edit); !checked) return fail(checked.error());
  stamp_edit(edit);
  if (auto replaced = replace_edit_lines(conn, edit, order_id); !replaced) return fail(replaced.error());
  c["textSearch"] = edit_search_text(edit);
  // Taken out of the patch so that the update and the merge below leave the stored id and codes
  // alone; order_id was copied at the top and still names the row.
  for (const char* key : {"orderId", "orderCode", "optionOrderCode"}) c.erase(key);
  // Keys found only in the stored metaInfo survive, while those in the patch win over stored ones
  // of the same name.
  c["metaInfo"] = merge_object_fields(member_of(edit.stored, "metaInfo"), object_field_or_empty(c, "metaInfo"));
  if (auto written = update_sell_order_value(conn, order_id, c); !written) return fail(written.error());
  if (edit.customerChanged) {
    if (auto moved = move_to_new_customer(conn, edit, order_id); !moved) return fail(moved.error());
  }

  Json merged = merge_object_fields(&edit.stored, c);
  // The event takes its own copy of the customer, which is moved into the response only
  // afterwards, so the two steps cannot be swapped.
  emit_event_with(listeners, conn, session, kUpdateRentOrder,
                  Json{{"oldOrder", edit.stored}, {"newOrder", merged}, {"newCustomer", edit.customer}});
  // Done after the insert, so the attached products belong to the response and not to the lines
  // handed to insert_order_lines.
  attach_line_products(edit.lines, edit.products);
  merged["Contact"] = std::move(edit.customer);
  merged["SellLines"] = Json(edit.lines);
  return Json{{"order", std::move(merged)}};
}

}  // namespace mirel
