/*
 * Finds the catalogue rows that an order's lines touch. stock_keys_of gathers product ids and
 * classify keys from the lines and their ingredient maps, and load_stock_products_for_lines reads
 * the rows by id, then fills in a base-unit row for classifies that none of them covers. put_entry
 * keeps one row per product id across both reads.
 */
#include "modules/sell_order/stock_products.hpp"

#include <algorithm>
#include <unordered_set>

#include "modules/orders/detail.hpp"
#include "modules/orders/lines.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_changes.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

// Both lists grow together, one pair per line, component or nested ingredient; repeats are not
// removed.
struct StockKeys {
  std::vector<std::string> ids;
  std::vector<std::string> classifies;
  void add(std::string id, const Json& holder) {
    ids.push_back(std::move(id));
    classifies.push_back(classify_key(holder));
  }
};

// Components carry nested ingredients one level deep only.
StockKeys stock_keys_of(std::span<const Json> lines) {
  StockKeys keys;
  for (const Json& line : lines) {
    keys.add(read_string_field(line, "productId"), line);
    const Json* map = member_of(line, "ingredientsMap");
    if (map == nullptr || !map->is_object()) continue;
    for (auto it = map->begin(); it != map->end(); ++it) {
      // The map's key is the component's product id, so the id comes from the key and only the
      // classify from the value.
      keys.add(it.key(), it.value());
      if (it.value().is_object()) {
        const Json* nested = member_of(it.value(), "ingredients");
        if (nested == nullptr || !nested->is_object()) continue;
        for (auto n = nested->begin(); n != nested->end(); ++n) keys.add(n.key(), n.value());
      }
    }
  }
  return keys;
}

void put_entry(ProductEntries& entries, Json row) {
  std::string id = read_string_field(row, "productId");
  auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == id; });
  if (it == entries.end())
    entries.emplace_back(std::move(id), std::move(row));
  else
    it->second = std::move(row);
}

Result<std::vector<Json>> base_unit_rows_of(DbConn& conn, std::string_view shop_id,
                                            const std::vector<std::string>& classifies) {
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::In("classifyId", {classifies.begin(), classifies.end()}),
                                                 StoreFilter::Eq("active", true)}});
  if (!rows) return fail(rows.error());
  // The repair service uses the shop's id as its classify and is built here, as it does not come
  // from the query.
  if (std::find(classifies.begin(), classifies.end(), shop_id) != classifies.end()) {
    rows->push_back(build_repair_service_product(shop_id));
  }
  return rows;
}

}  // namespace

Result<ProductEntries> load_stock_products_for_lines(DbConn& conn, std::string_view shop_id,
                                                     std::span<const Json> lines) {
  const StockKeys keys = stock_keys_of(lines);
  auto rows = load_active_products_by_ids(conn, shop_id, keys.ids);
  if (!rows) return fail(rows.error());
  ProductEntries entries;
  std::unordered_set<std::string> covered;
  for (Json& row : *rows) {
    // The classify must be read before the row is moved into entries. One row of any unit covers
    // its classify, so a product found only at ratio 12 brings no extra base-unit row.
    covered.insert(classify_key(row));
    put_entry(entries, std::move(row));
  }
  std::vector<std::string> uncovered;
  // A line whose own product is no longer active leaves its classify uncovered, unless another row
  // shares it, and so gets the base-unit row instead.
  for (const std::string& classify : keys.classifies) {
    if (!covered.contains(classify)) uncovered.push_back(classify);
  }
  if (uncovered.empty()) return entries;
  auto base_rows = base_unit_rows_of(conn, shop_id, uncovered);
  if (!base_rows) return fail(base_rows.error());
  for (Json& row : *base_rows) {
    // Other units of the same classify are dropped: of rows at ratio 1 and 12, only the first is
    // kept. The built repair product has to pass this test as well.
    if (number_field(row, "ratioToBaseUnit") == 1) put_entry(entries, std::move(row));
  }
  return entries;
}

std::vector<Json> pick_line_stock_fields(std::span<const Json> lines) {
  std::vector<Json> picked;
  picked.reserve(lines.size());
  for (const Json& line : lines) {
    Json entry = Json::object();
    for (const char* key : {"productId", "classifyId", "quantity", "ratioToBaseUnit", "priceReal"}) {
      entry[key] = clone_field_value(line, key);
    }
    picked.push_back(std::move(entry));
  }
  return picked;
}

}  // namespace mirel
