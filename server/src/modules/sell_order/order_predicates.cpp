#include "modules/sell_order/order_predicates.hpp"

#include "text/json_fields.hpp"

namespace mirel {

std::optional<Json> received_time_entry(const Json& tracking_time) {
  const Json* entry = member_of(tracking_time, "5");
  if (entry == nullptr) return std::nullopt;
  return *entry;
}

const Json* find_line_by_line_product_key(LineCursor& cursor, std::string_view key) {
  while (cursor.next < cursor.lines.size()) {
    const Json& line = cursor.lines[cursor.next++];
    if (read_string_field(line, "orderLineId") + read_string_field(line, "productId") == key) return &line;
  }
  return nullptr;
}

bool any_line_product_not_in_map(LineCursor& cursor, const Json& products) {
  return next_missing_product_id(cursor, products).has_value();
}

std::vector<std::string> collect_order_ids(std::span<const Json> rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(read_string_field(row, "orderId"));
  return ids;
}

}  // namespace mirel
