/*
 * Loads the products behind an order's lines, together with the components they are made of, and
 * copies product data onto the lines. The load builds a map by product id, a check then reports
 * the lines' products missing from it, and the fill turns it into each line's ingredient map
 * without touching the store. The other functions are small readers of product data, two of which
 * reduce a collection to one product per classify key, the one with the smallest ratioToBaseUnit.
 */
#include "modules/orders/line_products.hpp"

#include <algorithm>

#include <unordered_set>

#include "modules/events/product.hpp"
#include "modules/orders/detail.hpp"
#include "modules/orders/lines.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// Repeated ids are dropped and the first occurrences keep their order. The set holds views into
// `ids`, which is not changed meanwhile.
std::vector<Json> as_json_texts(std::span<const std::string> ids) {
  std::vector<Json> values;
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : ids)
    if (seen.insert(id).second) values.emplace_back(id);
  return values;
}

// id -> entry for each id of the parent's ingredientIds, with the parent's
// quantity of it; `type` < 0 takes each component's own type.
Result<Json> component_entries(const Json& parent, const Json& products, std::int64_t type) {
  const Json quantities = clone_object_or_empty(member_of(parent, "ingredientQuantities"));
  Json entries = Json::object();
  for (const std::string& id : read_string_list(member_of(parent, "ingredientIds"))) {
    const Json* component = get_object_field(products, id);
    // One component missing from the map fails the whole parent, so no partial ingredient map is
    // returned.
    if (component == nullptr) return fail_code("NOT_EXIST_PRODUCT");
    const std::int64_t own_type = type < 0 ? integer_field(*component, "type") : type;
    Json entry = make_ingredient_entry(*component, clone_field_value(quantities, id), own_type);
    // Nesting stops after one level because the inner call passes type 1, which makes this test
    // false there. A combo holding a complex product made of flour gives that product's entry an
    // `ingredients` object with flour as type 1.
    if (type < 0 && own_type == kProductKindComplex) {
      auto nested = component_entries(*component, products, 1);
      if (!nested) return nested;
      entry["ingredients"] = std::move(*nested);
    }
    entries[id] = std::move(entry);
  }
  return entries;
}

void keep_base_unit(Json& map, const Json& product) {
  if (!product.is_object()) return;
  const std::string key = classify_key(product);
  const Json* held = member_of(map, key);
  // On equal ratios the product held first stays: with ratios 12, 1 and 1 in turn, the second
  // product is kept.
  if (held != nullptr && held->is_object() &&
      number_field(*held, "ratioToBaseUnit") <= number_field(product, "ratioToBaseUnit"))
    return;
  map[key] = product;
}

}  // namespace

Result<std::vector<Json>> load_active_products_by_ids(DbConn& conn, std::string_view shop_id,
                                                      std::span<const std::string> ids) {
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {F::Eq("shopId", std::string(shop_id)),
                                                 F::In("productId", as_json_texts(ids)), F::Eq("active", true)}});
  if (!rows) return rows;
  // The repair product is built in, not read from the table, so it is appended when the shop's own
  // id is asked for, and only once however many lines name it.
  if (std::find(ids.begin(), ids.end(), shop_id) != ids.end()) rows->push_back(build_repair_service_product(shop_id));
  return rows;
}

// Works level by level: the first round asks for the lines' products, each later one for
// components found in the round before. Ids already in the map are not asked for again, so
// products that name each other do not loop forever. Ids that find no active row are simply absent
// from the result.
Result<Json> load_line_products(DbConn& conn, std::string_view shop_id, std::span<const Json> lines) {
  Json products = Json::object();
  std::vector<std::string> ask;
  for (const Json& line : lines) ask.push_back(read_string_field(line, "productId"));
  while (!ask.empty()) {
    auto rows = load_active_products_by_ids(conn, shop_id, ask);
    if (!rows) return fail(rows.error());
    ask.clear();
    for (Json& row : *rows) {
      const std::int64_t type = integer_field(row, "type");
      if (type == kProductKindComplex || type == kProductKindCombo) {
        for (std::string& id : read_string_list(member_of(row, "ingredientIds")))
          if (!products.contains(id)) ask.push_back(std::move(id));
      }
      const std::string id = read_string_field(row, "productId");  // before the move: operator= takes its value first
      products[id] = std::move(row);
    }
  }
  return products;
}

Status check_line_products_exist(DbConn& conn, std::span<const Json> lines, const Json& products) {
  std::vector<std::string> missing;
  LineCursor cursor{lines};
  while (auto id = next_missing_product_id(cursor, products)) missing.push_back(std::move(*id));
  if (missing.empty()) return {};
  // Asks without the shop and active filters of the load, so a product left out for being inactive
  // can still be named in the message.
  auto rows = select_rows(conn, "Products", StoreQuery{.filters = {F::In("productId", as_json_texts(missing))}});
  if (!rows) return fail(rows.error());
  // With no row at all there is no name to show, so the bare code answers. Otherwise the found
  // names are joined, as in "A đã bị xóa | B đã bị xóa", and ids without a row go unmentioned.
  if (rows->empty()) return fail_code("NOT_EXIST_PRODUCT");
  std::string message;
  for (const Json& row : *rows) {
    if (!message.empty()) message += " | ";
    message += read_string_field(row, "productName") + " đã bị xóa";
  }
  return fail_message("NOT_EXIST_PRODUCT", std::move(message));
}

// Needs the map of load_line_products, components included. An error midway leaves the earlier
// lines already filled.
Status fill_lines_from_products(std::span<Json> lines, const Json& products) {
  for (Json& line : lines) {
    const Json* product = get_object_field(products, read_string_field(line, "productId"));
    if (product == nullptr) return fail_code("NOT_EXIST_PRODUCT");
    line["classifyId"] = clone_field_value(*product, "classifyId");
    line["ratioToBaseUnit"] = clone_field_value(*product, "ratioToBaseUnit");
    const std::int64_t type = integer_field(*product, "type");
    if (type == 1) {
      line["ingredientsMap"] = Json::object();
    } else if (type == kProductKindComplex || type == kProductKindCombo) {
      // A complex product's components are all entered as type 1, while a combo's keep their own
      // type and may bring nested ingredients. For a type outside these branches, ingredientsMap
      // stays as the line had it.
      auto entries = component_entries(*product, products, type == kProductKindComplex ? 1 : -1);
      if (!entries) return fail(entries.error());
      line["ingredientsMap"] = std::move(*entries);
    }
  }
  return {};
}

Json make_ingredient_entry(const Json& product, const Json& quantity, std::int64_t type) {
  return {{"type", type},
          {"quantity", quantity},
          {"priceCost", clone_field_value(product, "priceCost")},
          {"classifyId", clone_field_value(product, "classifyId")},
          {"ratioToBaseUnit", clone_field_value(product, "ratioToBaseUnit")}};
}

std::string join_property_values(const Json& product) {
  const Json* properties = member_of(product, "properties");
  std::string joined;
  if (properties == nullptr || !properties->is_array()) return joined;
  for (std::size_t i = 0; i < properties->size(); ++i) {
    if (i > 0) joined += "-";
    const Json& item = (*properties)[i];
    // An item that is not an object adds no text but keeps its dash, so values keep their
    // positions.
    if (item.is_object()) joined += read_string_field(item, "value");
  }
  return joined;
}

// The first member of each pair is ignored; the result is keyed by classify key.
Json map_base_unit_products(const std::vector<std::pair<std::string, Json>>& products) {
  Json map = Json::object();
  for (const auto& entry : products) keep_base_unit(map, entry.second);
  return map;
}

Json map_base_unit_products_of(const Json& product_map) {
  Json map = Json::object();
  if (product_map.is_object())
    for (const Json& product : product_map) keep_base_unit(map, product);
  return map;
}

// Reads the Product attached to the line, so a line without such an object answers false.
bool line_product_flag(const Json& line, std::string_view key) {
  const Json* product = get_object_field(line, "Product");
  return product != nullptr && truthy_field(*product, key);
}

}  // namespace mirel
