#include "modules/contact/promotion_use.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "modules/contact/record.hpp"
#include "modules/events/sell_order.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

Status write_promotion_map(DbConn& conn, std::string_view contact_id, Json map) {
  if (auto written = update_contact_by_id(conn, contact_id, Json{{"countUsedPromotion", std::move(map)}}); !written)
    return fail(written.error());
  return {};
}

// A stored count as a number, or none when it does not read as one.
std::optional<double> count_value(const Json& value) {
  if (value.is_number() || value.is_boolean()) return read_json_f64(value);
  if (value.is_string()) {
    auto parsed = parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
    if (parsed && !std::isnan(*parsed)) return parsed;
  }
  return std::nullopt;
}

}  // namespace

Json promotion_map_of(const Json& contact) { return object_field_or_empty(contact, "countUsedPromotion"); }

void raise_map_count(Json& map, const std::string& key) { map[key] = make_json_number(number_field(map, key) + 1); }

bool decrement_map_count(Json& map, const std::string& key) {
  const Json* value = member_of(map, key);
  std::optional<double> count = value ? count_value(*value) : std::nullopt;
  if (!count || *count == 0) return false;
  map[key] = make_json_number(*count - 1);
  return true;
}

Status adjust_promotion_use_on_status_change(DbConn& conn, const Json& order, std::int64_t old_status,
                                             std::int64_t new_status, const Json& contact) {
  const bool entering = new_status == kOrderCancelled, leaving = old_status == kOrderCancelled;
  auto promotion = nonempty_text_member(order, "promotionId");
  if (entering == leaving || !promotion) return {};
  Json map = promotion_map_of(contact);
  if (entering) {
    if (!decrement_map_count(map, *promotion)) return {};
  } else {
    raise_map_count(map, *promotion);
  }
  return write_promotion_map(conn, contact_id_text(contact), std::move(map));
}

Status move_promotion_use_on_order_update(DbConn& conn, const Json& old_order, const Json& new_order,
                                          const Json& new_contact, const Json* old_contact) {
  const std::string old_id = contact_id_text(old_order), new_id = contact_id_text(new_contact);
  auto old_promotion = nonempty_text_member(old_order, "promotionId");
  auto new_promotion = nonempty_text_member(new_order, "promotionId");
  if (old_id == new_id) {
    if (old_promotion == new_promotion) return {};
    Json map = promotion_map_of(new_contact);
    if (old_promotion) decrement_map_count(map, *old_promotion);
    if (new_promotion) raise_map_count(map, *new_promotion);
    return write_promotion_map(conn, new_id, std::move(map));
  }
  if (old_promotion) {
    Json map = old_contact ? promotion_map_of(*old_contact) : Json::object();
    if (decrement_map_count(map, *old_promotion))
      if (auto written = write_promotion_map(conn, old_id, std::move(map)); !written) return written;
  }
  if (!new_promotion) return {};
  Json map = promotion_map_of(new_contact);
  raise_map_count(map, *new_promotion);
  return write_promotion_map(conn, new_id, std::move(map));
}

}  // namespace mirel
