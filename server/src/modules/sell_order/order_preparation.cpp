#include "modules/sell_order/order_preparation.hpp"

#include "base/json_text.hpp"
#include "modules/events/sell_order.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The first line's note read as a JSON object; none for any other note.
std::optional<Json> first_line_note_object(std::span<const Json> lines) {
  if (lines.empty()) return std::nullopt;
  const Json* note = member_of(lines.front(), "note");
  if (note == nullptr || !note->is_string()) return std::nullopt;
  auto parsed = parse_json_text(note->get_ref<const std::string&>());
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

Json repair_meta_info(std::span<const Json> lines) {
  Json meta = Json::object();
  if (auto note = first_line_note_object(lines)) {
    for (const char* key : {"errorInfo", "deviceName"}) {
      if (const Json* value = member_of(*note, key)) meta[key] = *value;
    }
  }
  return meta;
}

}  // namespace

Status check_order_editable(const Json& stored_order, bool received_locked) {
  const std::int64_t status = integer_field(stored_order, "statusOfOrder");
  if (status == kOrderCancelled || (status == kOrderCompleted && received_locked)) {
    return fail_code("STATUS_INVALID_UPDATE");
  }
  if (number_field(stored_order, "returnLevel") != 0) return fail_code("UPDATE_ORDER_HAS_RETURN");
  return {};
}

void set_order_kind_and_meta_info(std::string_view shop_id, Json& order, std::span<const Json> lines) {
  if (!lines.empty() && format_json_scalar(member_of(lines.front(), "productId")) == shop_id) {
    order["kindOfOrder"] = kOrderKindRepair;
    order["metaInfo"] = repair_meta_info(lines);
    return;
  }
  order["kindOfOrder"] = kOrderKindSale;
  if (truthy_field(order, "deskId")) order["metaInfo"] = Json{{"endTime", format_now_iso()}};
}

std::size_t count_pays_before(std::span<const Json> pays, std::int64_t limit_millis) {
  std::size_t count = 0;
  for (const Json& pay : pays) {
    const Json* time = member_of(pay, "time");
    const std::int64_t millis = time != nullptr ? time_value_to_millis(*time).value_or(0) : 0;
    if (millis < limit_millis) ++count;
  }
  return count;
}

double total_line_quantity(std::span<const Json> lines) {
  double total = 0;
  for (const Json& line : lines) total += number_field(line, "quantity");
  return total;
}

Json copy_change_status_time(const Json& stored_order) { return clone_field_value(stored_order, "changeStatusTime"); }

std::optional<std::string> read_repair_device_name(std::span<const Json> lines) {
  auto note = first_line_note_object(lines);
  if (!note) return std::nullopt;
  return read_opt_string_field(*note, "deviceName");
}

std::optional<std::string> note_or_stored_note(const std::optional<std::string>& note, const Json& stored_order) {
  if (note) return note;
  return read_opt_string_field(stored_order, "note");
}

}  // namespace mirel
