/*
 * Applies small changes to an order already in the store. Four of the edits go through
 * editable_order, which finds the order and tests its status against a list, while the sub-status
 * edit finds it directly. All of them save through write_order, whose empty object becomes the
 * answer. Values are taken with body.at, which throws on a missing key, so a body must have passed
 * its rule table first. Events are raised only after the writes succeeded.
 */
#include "modules/sell_order/order_edits.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "modules/mod/event_bus.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_reads.hpp"
#include "modules/orders/order_records.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;

constexpr std::array<FieldRule, 3> kNoteRules = {
    {{"orderId", K::Text, true, false}, {"note", K::Text, true, true}, {"noteImages", K::List, true, false}}};
constexpr std::array<FieldRule, 2> kLabelRules = {
    {{"orderId", K::Text, true, false}, {"labelIds", K::List, true, false}}};
constexpr std::array<FieldRule, 2> kEmployeeRules = {
    {{"orderId", K::Text, true, false}, {"employeeId", K::Text, true, true}}};
constexpr std::array<FieldRule, 2> kSubStatusRules = {
    {{"orderId", K::Text, true, false}, {"subStatus", K::Number, true, false}}};
constexpr std::array<FieldRule, 2> kAddressRules = {
    {{"orderId", K::Text, true, false}, {"addressToShip", K::Object, true, true}}};

// Orders that have not ended: awaiting confirmation, awaiting goods,
// delivering, received.
constexpr std::array<int, 4> kOpenStatuses = {kOrderWaiting, kOrderConfirmed, kOrderDelivering, kOrderCompleted};
// Orders whose goods have not reached the customer yet.
constexpr std::array<int, 3> kUndeliveredStatuses = {kOrderWaiting, kOrderConfirmed, kOrderDelivering};

// A status outside the list refuses the edit, so a newly added status stays closed to these edits
// until it is listed.
bool status_in(const Json& order, std::span<const int> allowed) {
  std::int64_t status = integer_field(order, "statusOfOrder");
  return std::find(allowed.begin(), allowed.end(), status) != allowed.end();
}

// The order of the body, refused with `refusal` unless its status is allowed.
Result<Json> editable_order(DbConn& conn, const Session& session, const Json& body, std::span<const int> allowed,
                            const ApiError& refusal) {
  // An order that is not found returns the lookup's own error; `refusal` is used only for an order
  // that exists in a status not allowed.
  auto order = find_shop_order_or_fail(conn, session, read_string_field(body, "orderId"));
  if (!order) return order;
  if (!status_in(*order, allowed)) return fail(refusal);
  return order;
}

// Only the keys in `changes` are handed on for writing. The order is needed just for its id.
Result<Json> write_order(DbConn& conn, const Json& order, const Json& changes) {
  if (auto written = update_sell_order_value(conn, read_string_field(order, "orderId"), changes); !written) {
    return fail(written.error());
  }
  return Json::object();
}

}  // namespace

// These spans point at the constexpr tables above, which live as long as the program. The extern
// declarations in the header give the const names external linkage.
const std::span<const FieldRule> kChangeNoteRules = kNoteRules;
const std::span<const FieldRule> kChangeLabelRules = kLabelRules;
const std::span<const FieldRule> kChangeEmployeeRules = kEmployeeRules;
const std::span<const FieldRule> kChangeSubStatusRules = kSubStatusRules;
const std::span<const FieldRule> kChangeAddressRules = kAddressRules;

Result<Json> change_order_note(DbConn& conn, const Session& session, const Json& body) {
  auto order = editable_order(conn, session, body, kOpenStatuses,
                              make_invalid_data_error("Chỉ có thể đổi ghi chú cho đơn chưa kết thúc"));
  if (!order) return order;
  // The nested braces build a JSON object because every inner pair starts with a string. Both
  // fields are written each time, so a body that means to change the note alone must still send
  // the images to keep.
  return write_order(conn, *order, {{"note", body.at("note")}, {"noteImages", body.at("noteImages")}});
}

Result<Json> change_order_labels(DbConn& conn, const Session& session, const Json& body) {
  auto order = editable_order(conn, session, body, kOpenStatuses,
                              make_invalid_data_error("Chỉ có thể đổi nhãn cho đơn chưa kết thúc"));
  if (!order) return order;
  // The list sent is written as it is, without merging in the stored labels, so it must hold all
  // the labels the order should have.
  return write_order(conn, *order, {{"labelIds", body.at("labelIds")}});
}

Result<Json> change_order_employee(DbConn& conn, const Session& session, const Json& body) {
  auto order = editable_order(
      conn, session, body, kOpenStatuses,
      make_invalid_data_error("Chỉ có thể đổi nhân viên cho đơn đang ở trạng thái Chờ xác nhận / Chờ hàng (đơn bán) / "
                              "Đang cọc (đơn thuê) / Đang giao / Đã nhận"));
  if (!order) return order;
  Json changes = {{"employeeId", body.at("employeeId")}};
  auto written = write_order(conn, *order, changes);
  if (!written) return written;
  // The same changes object goes to the lines, so order and lines name the same employee. If this
  // fails, the order has already been written, and the caller's transaction has to undo it.
  if (auto lines = update_order_sell_lines(conn, read_string_field(*order, "orderId"), changes); !lines) {
    return fail(lines.error());
  }
  return written;
}

Result<Json> change_order_sub_status(DbConn& conn, const Session& session, const Json& body) {
  auto order = find_shop_order_or_fail(conn, session, read_string_field(body, "orderId"));
  if (!order) return order;
  // One reading of the clock serves both the tracking entry and changeStatusTime, so the two agree
  // exactly.
  std::string now = format_now_iso();
  // The step joins the current status and the new sub-status: status 2 with subStatus 5 gives
  // "2-5". A subStatus without a text form would leave nothing after the dash.
  std::string step = number_text_saturating(number_field(*order, "statusOfOrder")) + "-" +
                     format_json_scalar(body.at("subStatus")).value_or("");
  // Merged with the stored object instead of written alone, so that the steps recorded earlier are
  // carried along.
  Json tracking = merge_object_fields(member_of(*order, "trackingTime"), Json{{step, now}});
  const Json* meta = member_of(*order, "metaInfo");
  // A metaInfo that is missing or not an object gives no actors to start from.
  const Json* actors = meta != nullptr && meta->is_object() ? member_of(*meta, "statusActors") : nullptr;
  Json new_actors = merge_object_fields(actors, Json{{step, session.ownerId}});
  // Built from the inside out: the new actors go into metaInfo, whose other members must survive
  // this write.
  Json new_meta = merge_object_fields(meta, Json{{"statusActors", std::move(new_actors)}});
  Json changes = {{"subStatus", body.at("subStatus")},
                  {"trackingTime", std::move(tracking)},
                  {"changeStatusTime", now},
                  {"metaInfo", std::move(new_meta)}};
  auto written = write_order(conn, *order, changes);
  if (!written) return written;
  // The order in the event is the row as read before the write, so it still shows the old
  // sub-status; the new one travels beside it.
  emit_event(conn, session, kChangeSubStatus, Json{{"order", *order}, {"newSubStatus", body.at("subStatus")}});
  return written;
}

Result<Json> change_order_address(DbConn& conn, const Session& session, const Json& body) {
  auto order = editable_order(conn, session, body, kUndeliveredStatuses, ApiError::code("STATUS_INVALID_UPDATE"));
  if (!order) return order;
  const Json& address = body.at("addressToShip");
  // A null address clears the stored one and turns enableDelivery off in the same write, so the
  // two cannot disagree.
  auto written = write_order(conn, *order, {{"addressToShip", address}, {"enableDelivery", is_value_truthy(address)}});
  if (!written) return written;
  emit_event(conn, session, kChangeAddressToShip, Json{{"order", *order}, {"address", address}});
  return written;
}

}  // namespace mirel
