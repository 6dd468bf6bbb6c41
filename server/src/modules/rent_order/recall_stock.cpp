/*
 * Rewrites the stock-in changes of a rental so that goods which do not return as themselves are
 * removed and recall carriers are replaced by their recall products. For each carrier the quantity
 * is summed over the rent lines, then booked under the recall product's own classify. Everything
 * is changed in place, so an error can leave earlier keys already rewritten and the caller must
 * discard the maps.
 */
#include "modules/rent_order/recall_stock.hpp"

#include <optional>
#include <string>
#include <vector>

#include "modules/orders/lines.hpp"
#include "modules/orders/stock_changes.hpp"
#include "modules/orders/store.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Base units of the carrier's classify out on the rental, over all its
// lines (several units, or the product twice); none when no line has it.
std::optional<double> carrier_quantity(std::span<const Json> lines, const std::string& key) {
  // Empty means no line matched, which the caller refuses, while a matched quantity of 0 is valid.
  // Two lines of 2 x ratio 12 and 3 x ratio 1 give 27.
  std::optional<double> total;
  for (const Json& line : lines)
    if (classify_key(line) == key)
      total = quantity_sum(total.value_or(0),
                           quantity_times(number_field(line, "quantity"), number_field(line, "ratioToBaseUnit")));
  return total;
}

// Money is added as a plain double, quantities go through quantity_sum below. In both, a missing
// field gives NaN and does not count as 0.
void add_to_number(Json& entry, std::string_view field, double amount) {
  entry[field] = make_json_number(read_number_or_nan(member_of(entry, field)) + amount);
}

void add_to_quantity(Json& entry, std::string_view field, double quantity) {
  entry[field] = make_json_number(quantity_sum(read_number_or_nan(member_of(entry, field)), quantity));
}

// The recall product's part of the stock-in changes for q carrier units.
void bring_back_recall_product(const Json& recall, double q, Json& stock_changes, Json& products) {
  const std::string key = classify_key(recall);
  const double ratio = number_field(recall, "ratioToBaseUnit");
  const double money = number_field(recall, "priceCost") * q;
  // Cost is taken per q, stock per base unit: q 3, ratio 2 and priceCost 100 give money 300 and
  // back 6.
  const double back = quantity_times(q, ratio);
  // An entry may exist because another carrier names the same recall product, or because that
  // product was itself rented; the amounts then add up.
  if (const Json* entry = truthy_member_of(stock_changes, key)) {
    if (entry->is_object()) {
      Json& held = stock_changes[key];
      add_to_quantity(held, "noInventoryAfter", back);
      add_to_quantity(held, "changeQuantity", back);
      add_to_number(held, "changeMoney", money);
    }
  } else {
    // With 10 in stock, q 3 and ratio 2, the stock after is (10 + 3) x 2 = 26.
    stock_changes[key] =
        make_stock_change_entry(recall, quantity_times(quantity_sum(number_field(recall, "noInventory"), q), ratio), back, money);
  }
  // Keyed by productId, unlike stock_changes, which is keyed by classify.
  products[read_string_field(recall, "productId")] = recall;
}

}  // namespace

Status substitute_recall_products(DbConn& conn, std::span<const Json> lines, const Json& base_products,
                                  Json& stock_changes, Json& products) {
  // The keys are copied first because the loop erases and inserts entries, which would upset a
  // live iterator. Newly added recall entries are also not visited as carriers.
  std::vector<std::string> keys;
  for (auto it = stock_changes.begin(); it != stock_changes.end(); ++it) keys.push_back(it.key());
  for (const std::string& key : keys) {
    const Json* product = get_object_field(base_products, key);
    if (product == nullptr) continue;
    // There is no continue here, since such goods may also name a recall product; the second erase
    // then simply finds nothing.
    if (truthy_field(*product, "hasReducedValue") || truthy_field(*product, "containId")) stock_changes.erase(key);
    const Json* recall_id = truthy_member_of(*product, "recallId");
    if (recall_id == nullptr) continue;
    stock_changes.erase(key);
    const std::optional<double> q = carrier_quantity(lines, key);
    if (!q) return fail_invalid_data("Không tìm thấy dòng sản phẩm thu hồi trong đơn.");
    auto recall = find_active_product(conn, format_json_scalar(recall_id).value_or(""));
    if (!recall) return fail(recall.error());
    if (!*recall || !truthy_field(**recall, "enableInventory")) continue;
    bring_back_recall_product(**recall, *q, stock_changes, products);
  }
  return {};
}

}  // namespace mirel
