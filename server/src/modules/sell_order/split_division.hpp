#pragma once
// The lines of a pre-order divided by the stock that covers them: what the
// products' current stock covers goes to the first new order, the rest to
// the second. Pure: reads the products the old lines carry, no store.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The stock of a product a split may hand out now: 1e9 for a line without a
// product row or a product that keeps no stock and is not out of stock, 0
// for one flagged outOfStock, else noInventory - noStoreNotSale (each read
// as read_number_or_zero reads it).
double split_availability(const Json& product);

// A new line of the split: productId, discountType, discountValue, note,
// quantity, priceReal, price, productAmount copied from the old line (null
// when missing). Given a part, quantity becomes the part and productAmount
// the part times priceReal. Nothing else of the old line is carried.
Json build_split_line(const Json& old_line, std::optional<double> part = std::nullopt);

// The two sides of a division, lines in the old lines' order.
struct SplitLines {
  std::vector<Json> lines1;
  std::vector<Json> lines2;
  double total1 = 0;  // sum of the lines' productAmount
  double total2 = 0;
  std::vector<std::string> products1;  // distinct productId texts, first met first
  std::vector<std::string> products2;
};

// Spends each product's availability (taken from its first line's Product)
// on its lines in order: a covered line goes whole to side 1, the first line
// covered only in part is cut at the remaining stock, and later lines of the
// product go whole to side 2.
SplitLines divide_split_lines(const std::vector<Json>& old_lines);

}  // namespace mirel
