/*
 * Shares the lines of one order between two sides according to the stock left for each product.
 * divide_split_lines keeps a running balance per product, opened by split_availability, and walks
 * the lines in order, with build_split_line making the copy that goes to a side. Line order
 * therefore decides which lines are served first. The old lines are only read.
 */
#include "modules/sell_order/split_division.hpp"

#include <algorithm>
#include <map>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Stands for "no limit": a product whose stock is not counted.
constexpr double kUncountedStock = 1e9;

// A linear search instead of a set, so the ids keep the order in which they were first met.
void add_distinct_id(std::vector<std::string>& list, const std::string& id) {
  if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

}  // namespace

// The outOfStock flag counts only when inventory is off; with it on, the numbers decide, so 10 in
// stock with 3 not for sale leaves 7.
double split_availability(const Json& product) {
  if (!product.is_object()) return kUncountedStock;
  if (truthy_field(product, "enableInventory"))
    return quantity_left(number_field(product, "noInventory"), number_field(product, "noStoreNotSale"));
  return truthy_field(product, "outOfStock") ? 0.0 : kUncountedStock;
}

// An uncut line keeps its old productAmount as it stands; only a cut one is priced anew: 4 pieces
// at priceReal 5000 give 20000.
Json build_split_line(const Json& old_line, std::optional<double> part) {
  Json line = Json::object();
  for (const char* key :
       {"productId", "discountType", "discountValue", "note", "quantity", "priceReal", "price", "productAmount"})
    line[key] = clone_field_value(old_line, key);
  if (part) {
    line["quantity"] = make_json_number(*part);
    line["productAmount"] = make_json_number(*part * number_field(old_line, "priceReal"));
  }
  return line;
}

SplitLines divide_split_lines(const std::vector<Json>& old_lines) {
  std::map<std::string, double> available;
  // try_emplace keeps the first balance, so a product on several lines is not given its stock
  // twice.
  for (const Json& line : old_lines)
    available.try_emplace(read_string_field(line, "productId"), split_availability(field_or_null(line, "Product")));
  SplitLines out;
  auto to_side1 = [&](Json line, const std::string& id) {
    out.total1 += number_field(line, "productAmount");
    out.lines1.push_back(std::move(line));
    add_distinct_id(out.products1, id);
  };
  auto to_side2 = [&](Json line, const std::string& id) {
    out.total2 += number_field(line, "productAmount");
    out.lines2.push_back(std::move(line));
    add_distinct_id(out.products2, id);
  };
  // With 5 in stock and lines of 3, 4 and 2, the first goes whole to side 1 (2 left), the second
  // is cut into 2 and 2, and the third goes whole to side 2.
  for (const Json& line : old_lines) {
    const std::string id = read_string_field(line, "productId");
    // A reference into the map, so what this line uses up is seen by the next line of the product.
    double& a = available[id];
    const double q = number_field(line, "quantity");
    if (a >= q) {
      a = quantity_left(a, q);
      to_side1(build_split_line(line), id);
    } else if (a > 0) {
      to_side1(build_split_line(line, a), id);
      to_side2(build_split_line(line, quantity_left(q, a)), id);
      // Zero, so no later line of this product can be cut again.
      a = 0;
    } else {
      a = quantity_left(a, q);
      to_side2(build_split_line(line), id);
    }
  }
  return out;
}

}  // namespace mirel
