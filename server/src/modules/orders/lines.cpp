/*
 * Stamps order lines with their order's keys and stores them, and reads lines back by product.
 * Inserting changes the caller's lines first and writes each row straight after, one line at a
 * time. The lookups all compare productId as text, and the two cursor walks only move forward.
 */
#include "modules/orders/lines.hpp"

#include <unordered_set>

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Sets the line's id and owner keys; true when the id was made just now.
bool stamp_line_owner(Json& line, const LineOwner& owner) {
  // Read before the id is filled in, since afterwards every line has one; the insert is told
  // through new_key whether the key is fresh.
  const bool new_id = !truthy_field(line, "orderLineId");
  if (new_id) line["orderLineId"] = generate_uuid();
  line["shopId"] = owner.shopId;
  line["contactId"] = owner.contactId;
  if (!truthy_field(line, "employeeId")) line["employeeId"] = owner.employeeId;
  line["orderId"] = owner.orderId;
  line["time"] = owner.time;
  line["changeStatusTime"] = owner.changeStatusTime;
  line["orderStatus"] = owner.orderStatus;
  line["kindOfOrder"] = owner.kindOfOrder;
  return new_id;
}

}  // namespace

Status insert_order_lines(DbConn& conn, const LineOwner& owner, std::span<Json> lines) {
  for (Json& line : lines) {
    // Keys can only be set on an object, so any other value is replaced by an empty one and its
    // content is dropped.
    if (!line.is_object()) line = Json::object();
    const bool new_id = stamp_line_owner(line, owner);
    if (auto stored = insert_row_only(conn, "SellLines", line, InsertOptions{.new_key = new_id}); !stored)
      return stored;
  }
  return {};
}

Status update_sell_line_fields(DbConn& conn, std::string_view order_line_id, const Json& changes) {
  auto changed = update_rows(conn, "SellLines", changes, {StoreFilter::Eq("orderLineId", std::string(order_line_id))});
  if (!changed) return fail(changed.error());
  return {};
}

std::vector<Json> read_order_lines(const Json& order) {
  return read_object_list(order.is_object() ? member_of(order, "SellLines") : nullptr);
}

std::string classify_key(const Json& record) { return format_js_text(member_of(record, "classifyId")); }

std::vector<std::string> collect_line_product_ids(std::span<const Json> lines) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const Json& line : lines) {
    std::string id = read_string_field(line, "productId");
    // The set takes a copy, which leaves the id free to be moved out: A, B, A gives A, B.
    if (seen.insert(id).second) out.push_back(std::move(id));
  }
  return out;
}

void attach_line_products(std::span<Json> lines, const Json& products) {
  for (Json& line : lines) {
    if (!line.is_object()) continue;
    const Json* product = products.is_object() ? member_of(products, read_string_field(line, "productId")) : nullptr;
    line["Product"] = product != nullptr ? *product : Json(nullptr);
  }
}

const Json* find_line_by_product(LineCursor& cursor, std::string_view product_id) {
  while (cursor.next < cursor.lines.size()) {
    // The cursor steps on before the comparison, so a match is not answered twice. Over lines A,
    // B, A, asking for A twice gives the first and the third line; asking for B after that finds
    // nothing.
    const Json& line = cursor.lines[cursor.next++];
    if (read_string_field(line, "productId") == product_id) return &line;
  }
  return nullptr;
}

std::optional<std::string> next_missing_product_id(LineCursor& cursor, const Json& products) {
  while (cursor.next < cursor.lines.size()) {
    std::string id = read_string_field(cursor.lines[cursor.next++], "productId");
    // When products is no object, every remaining line counts as missing.
    if (!products.is_object() || !products.contains(id)) return id;
  }
  return std::nullopt;
}

}  // namespace mirel
