#pragma once
// The pieces of one new order made of several pre-orders of a customer: the
// lines merged by product, unit price and note, the earliest time, the
// appointment kept and the note naming the merged orders. Pure: no store.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// "<productId text>@<priceReal as a number, as format_json_scalar writes
// it><note text>": lines with the same key become one.
std::string merge_line_key(const Json& line);

// The merged lines (productId and, from the first line of each key,
// discountType, discountValue, note, quantity, priceReal, price,
// productAmount), one per key in first-met order; a later line of a key
// adds its quantity and the amount becomes quantity x priceReal. A new
// merged line of a product met before gets a random localComboId. `products`
// gives the distinct productId texts, first met first.
struct MergedLines {
  std::vector<Json> lines;
  std::vector<std::string> products;
};
MergedLines merge_order_lines(const std::vector<Json>& orders);

// The earliest of the orders' readable times as a time text; the current
// time when none reads.
std::string earliest_order_time(const std::vector<Json>& orders);

// Whether the candidate appointment replaces the current choice: always
// when there is none; never when the current one is no time; else unless
// the candidate is a time that is not earlier.
bool is_earlier_time(const std::optional<Json>& current, const Json& candidate);

// "Đơn gộp từ các đơn " and each order's optionOrderCode (else orderCode)
// joined by ", ", then a line feed and the note of each order that has one.
std::string merged_order_note(const std::vector<Json>& orders);

}  // namespace mirel
