/*
 * Holds the lookups and the line arithmetic that stock-check operations share. The text of
 * productId is the common key: load_check_products files its rows under it, and
 * build_check_meta_products and merge_check_lines group lines by it, so all three must derive it
 * the same way. The functions that take lines only compute, and they treat anything but an array
 * as no lines.
 */
#include "modules/warehouse/check_inventory_record.hpp"

#include <cmath>
#include <unordered_map>

#include "modules/warehouse/voucher_code.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

constexpr std::size_t kMaxMetaProducts = 6;

// The product's name, its variant values after a space when its group has
// several classifies, and " (unit)" when it has several units; NFKC.
std::string checked_product_summary(const Json& product) {
  // A product "Shirt" with the values "Red" and "L", several classifies and several units, of
  // which this is "box", becomes "Shirt Red-L (box)".
  std::string text = json_text_integers_kept_field(product, "productName");
  if (has_several_items(product, "classifies")) {
    text += ' ';
    const Json& properties = field_or_null(product, "properties");
    if (properties.is_array()) {
      for (std::size_t i = 0; i < properties.size(); ++i) {
        if (i != 0) text += '-';
        text += json_text_integers_kept_field(properties[i], "value");
      }
    }
  }
  if (has_several_items(product, "units")) text += " (" + json_text_integers_kept_field(product, "unit") + ")";
  return normalize_nfkc(text);
}

}  // namespace

Result<std::optional<Json>> find_check_inventory(DbConn& conn, const std::string& check_id, const std::string& shop_id,
                                                 const std::optional<std::string>& employee_id) {
  std::vector<StoreFilter> filters{F::Eq("checkId", check_id), F::Eq("shopId", shop_id)};
  if (employee_id) filters.push_back(F::Eq("employeeId", *employee_id));
  return select_first_row(conn, kCheckInventoriesTable, std::move(filters));
}

std::int64_t read_check_status(const Json& record) { return integer_field(record, "status"); }

Result<Json> load_check_products(DbConn& conn, const std::string& shop_id, const std::vector<Json>& ids) {
  // Keeps the first of equal ids, so 5, 7, 5 asks for 5 and 7. Without ids the result is an empty
  // object and no query runs.
  std::vector<Json> distinct;
  for (const Json& id : ids) {
    bool seen = false;
    for (const Json& kept : distinct) seen = seen || kept == id;
    if (!seen) distinct.push_back(id);
  }
  Json products = Json::object();
  if (distinct.empty()) return products;
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {F::Eq("shopId", shop_id), F::In("productId", std::move(distinct)),
                                                 F::Eq("active", true)}});
  if (!rows) return fail(rows.error());
  for (Json& row : *rows) {
    // The key is taken before the row is moved from on the next line.
    std::string key = json_text_integers_kept_field(row, "productId");
    products[key] = std::move(row);
  }
  return products;
}

std::vector<Json> line_product_ids(const Json& lines) {
  std::vector<Json> ids;
  if (!lines.is_array()) return ids;
  ids.reserve(lines.size());
  for (const Json& line : lines) ids.push_back(clone_field_value(line, "productId"));
  return ids;
}

CheckSummary build_check_meta_products(const Json& lines, const Json& products) {
  // The map has no order of its own, so this list remembers in which order products first appear.
  std::vector<std::string> order;
  std::unordered_map<std::string, double> sums;
  // A named empty array lets the loop below bind to either operand by reference; a temporary there
  // would force a copy of the lines.
  static const Json kNoLines = Json::array();
  for (const Json& line : lines.is_array() ? lines : kNoLines) {
    auto [at, added] = sums.try_emplace(json_text_integers_kept_field(line, "productId"), 0.0);
    if (added) order.push_back(at->first);
    at->second = quantity_sum(at->second, number_field_unreadable_nan(line, "quantity"));
  }
  Json entries = Json::array();
  for (const std::string& id : order) {
    // The limit counts entries written, so products skipped for their sum do not use up a place.
    if (entries.size() == kMaxMetaProducts) break;
    const double sum = sums[id];
    // Written as a negation so that a NaN sum, which fails every comparison, is skipped too. The
    // product still appears in productIds.
    if (!(sum > 0)) continue;
    entries.push_back({{"quantity", finite_or_null(sum)}, {"text", checked_product_summary(field_or_null(products, id))}});
  }
  return CheckSummary{.metaInfo = Json{{"metaProducts", std::move(entries)}}, .productIds = Json(order)};
}

Json merge_check_lines(const Json& lines) {
  Json merged = Json::array();
  if (!lines.is_array()) return merged;
  std::unordered_map<std::string, std::size_t> first_line;  // id text -> index in merged
  for (const Json& line : lines) {
    // merged.size() is read before the line is appended and is therefore the index it will get.
    // Lines A 3, B 1, A 2 become A 5, B 1, and A keeps the other fields of its first line.
    auto [at, added] = first_line.try_emplace(json_text_integers_kept_field(line, "productId"), merged.size());
    if (added) {
      merged.push_back(line);
      continue;
    }
    Json& into = merged[at->second];
    const double sum =
        quantity_sum(number_field_unreadable_nan(into, "quantity"), number_field_unreadable_nan(line, "quantity"));
    into["quantity"] = make_json_number(sum);
  }
  return merged;
}

Result<std::string> next_check_code(DbConn& conn, const std::string& shop_id) {
  return next_running_code(conn, kCheckInventoriesTable, "checkCode", kCheckCodePrefix, {F::Eq("shopId", shop_id)});
}

}  // namespace mirel
