#pragma once
// Order lines: storing them in SellLines, and reading them with their
// products: the distinct product ids of the lines, the product attached to
// each line, and the walks over lines that find a product's line or the
// products a loaded map is missing. Every order path (each order
// kind) stores and reads its lines through these.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The order of a set of lines, as insert_order_lines writes it into each.
struct LineOwner {
  std::string_view shopId;
  std::string_view orderId;
  std::string_view employeeId;  // for lines without a truthy employeeId of their own
  std::string_view contactId;
  const Json& time;              // stored as given
  const Json& changeStatusTime;  // stored as given
  std::int64_t orderStatus;
  std::int64_t kindOfOrder;
};

// Stores one SellLines row per line, in order, and leaves the owner's keys
// in the caller's lines: orderLineId (kept when truthy, else a new UUID),
// shopId, contactId, employeeId (kept when truthy), orderId, time,
// changeStatusTime, orderStatus, kindOfOrder; a key the line already holds
// keeps its place. Members that name no column are not stored. Stops at the
// first store error: lines before it stay written in the caller's
// transaction, which the caller rolls back. Runs under the caller's lock.
Status insert_order_lines(DbConn& conn, const LineOwner& owner, std::span<Json> lines);

// Sets the changed columns of one stored line (updatedAt too); succeeds
// whether or not a row matched.
Status update_sell_line_fields(DbConn& conn, std::string_view order_line_id, const Json& changes);

// read_object_list (text/json_fields.hpp) of the order's SellLines.
std::vector<Json> read_order_lines(const Json& order);

// format_js_text of the record's classifyId: the key under which the stock of
// all units of one item is counted ("undefined" for a record that is no
// object or has none, "null" for a null one).
std::string classify_key(const Json& record);

// The distinct productId texts of the lines (format_json_scalar; a missing,
// null, list or object id counts as the empty text), first seen first.
std::vector<std::string> collect_line_product_ids(std::span<const Json> lines);

// Sets each line's Product to a copy of products[productId text], or null
// when the object has no such key.
void attach_line_products(std::span<Json> lines, const Json& products);

// A walk over lines that remembers where it stands: each call looks from
// the cursor on and leaves the cursor behind the line it answered.
struct LineCursor {
  std::span<const Json> lines;
  std::size_t next = 0;
};

// The next line whose productId text equals the id byte for byte.
const Json* find_line_by_product(LineCursor& cursor, std::string_view product_id);
// The productId text of the next line that is not a key of `products`
// (duplicates kept, line order); none when the lines are exhausted.
std::optional<std::string> next_missing_product_id(LineCursor& cursor, const Json& products);

}  // namespace mirel
