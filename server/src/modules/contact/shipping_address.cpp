/*
 * Turns address objects into one line of text and uses that text to decide whether an open order's
 * shipping address is new to its customer. The order's address passes through the status and
 * walk-in tests, then fills an empty address or is compared with the known ones. Only the text is
 * compared, so two objects with different fields but equal text count as one address.
 */
#include "modules/contact/shipping_address.hpp"

#include <vector>

#include "modules/contact/record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kGmapSuffix = " (\u26f3)";

// A part of the address text: the name member of a nested object when it is
// a non-empty text.
void add_name_part(std::vector<std::string>& parts, const Json& address, std::string_view holder,
                   std::string_view name) {
  if (auto text = nonempty_text_member(field_or_null(address, holder), name)) parts.push_back(std::move(*text));
}

bool order_is_open(const Json& order) {
  const std::int64_t status = integer_field(order, "statusOfOrder");
  return status == 1 || status == 2 || status == 4;
}

}  // namespace

std::string short_address_text(const Json* address, bool with_district) {
  if (!address || !address->is_object()) return "";
  // The suffix is part of the compared text, so the same place with and without gmap counts as two
  // addresses.
  const std::string suffix = truthy_field(*address, "gmap") ? std::string(kGmapSuffix) : std::string();
  if (auto short_text = nonempty_text_member(*address, "shortAddress")) return *short_text + suffix;
  std::vector<std::string> parts;
  if (const Json* detail = member_of(*address, "detail"); detail && detail->is_string()) {
    std::string_view trimmed = trim_unicode_whitespace(detail->get_ref<const std::string&>());
    if (!trimmed.empty()) parts.emplace_back(trimmed);
  }
  add_name_part(parts, *address, "ward", "wardName");
  if (with_district) add_name_part(parts, *address, "district", "districtName");
  add_name_part(parts, *address, "province", "provinceName");
  if (parts.empty()) return "";
  // Detail "5 A", ward "B", district "C" and province "D" give "5 A, B, C, D", or "5 A, B, D"
  // without the district.
  std::string text = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) text += ", " + parts[i];
  return text + suffix;
}

std::string address_to_ship_text(const Json* address) {
  if (!is_json_truthy(address)) return "";
  std::string two_level = short_address_text(member_of(*address, "twoLevelAddress"), false);
  if (!two_level.empty()) return two_level;
  return short_address_text(address, true);
}

Status remember_shipping_address(DbConn& conn, const Json& order, std::string_view contact_id, const Json& contact) {
  const Json* ship = member_of(order, "addressToShip");
  if (!order_is_open(order) || !is_json_truthy(ship)) return {};
  if (field_or_null(contact, "contactId") == field_or_null(contact, "shopId")) return {};  // walk-in customer
  // The first address is stored without looking at its text; the empty-text test below holds only
  // for later ones.
  if (!truthy_field(contact, "address")) {
    if (auto written = update_contact_by_id(conn, contact_id, Json{{"address", *ship}}); !written)
      return fail(written.error());
    return {};
  }
  const std::string text = address_to_ship_text(ship);
  if (text.empty() || text == address_to_ship_text(member_of(contact, "address"))) return {};
  // Works on a copy of the list, since the update writes the whole extraAddresses field; starting
  // from an empty list would drop the known entries.
  Json extra = clone_json_array_field(contact, "extraAddresses");
  for (const Json& known : extra)
    if (address_to_ship_text(&known) == text) return {};
  extra.push_back(*ship);
  if (auto written = update_contact_by_id(conn, contact_id, Json{{"extraAddresses", std::move(extra)}}); !written)
    return fail(written.error());
  return {};
}

}  // namespace mirel
