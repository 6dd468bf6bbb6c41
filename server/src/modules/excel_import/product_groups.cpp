/*
 * Turns parsed sheet rows into one body per product and writes each body through
 * create_product_group. Rows are grouped by product name and then by properties, and a group that
 * breaks a rule becomes an entry in the failure list instead of a body. Sending a body first swaps
 * its category names and SkuCodes for ids. The stages share the rowNumber field, which failure
 * messages quote, so it stays on the body and its units until resolve_group_body removes it. The
 * SKU map grows with each successful create, so the order of sending decides which references can
 * be resolved.
 */
#include "modules/excel_import/product_groups.hpp"

#include <algorithm>
#include <unordered_set>

#include "modules/excel_import/group_order.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/excel_import/refusal_text.hpp"
#include "modules/excel_import/workbook.hpp"
#include "http/handler_road.hpp"
#include "modules/product/group_writes.hpp"
#include "modules/product/group_body.hpp"
#include "text/json_fields.hpp"
#include "text/slug.hpp"
#include "text/values.hpp"
#include "text/number_text.hpp"

namespace mirel {

namespace {

// Sorts the slug pairs before joining them, so rows that list the same properties in a different
// order share a key: the slugs color, red and size, m give colorredsizem either way. Rows without
// properties get "-" and so fall into one classify.
std::string classify_key(const Json& row) {
  std::vector<std::string> pairs;
  if (const Json* list = member_of(row, "properties"); list && list->is_array())
    for (const Json& entry : *list)
      pairs.push_back(entry.is_object()
                          ? make_slug(text_member(entry, "key")) +
                                make_slug(text_member(entry, "value"))
                          : std::string());
  std::sort(pairs.begin(), pairs.end());
  std::string key;
  for (const std::string& p : pairs) key += p;
  return key.empty() ? "-" : key;
}

// Rows grouped by key, groups in the order of first appearance.
template <class KeyOf>
std::vector<std::pair<std::string, std::vector<Json>>> group_rows_by(std::vector<Json>& rows, KeyOf key_of) {
  std::unordered_map<std::string, std::size_t> index;
  std::vector<std::pair<std::string, std::vector<Json>>> groups;
  for (Json& row : rows) {
    std::string key = key_of(row);
    // The index stores a key's position in groups, taken before the group is added, so a new key
    // gets the slot that emplace_back fills next: keys A, B, A give slots 0, 1, 0. The index keeps
    // its own copy of the key, because the next line moves the local one away.
    auto [it, fresh] = index.emplace(key, groups.size());
    if (fresh) groups.emplace_back(std::move(key), std::vector<Json>{});
    groups[it->second].second.push_back(std::move(row));
  }
  std::vector<std::string> keys;
  for (const auto& g : groups) keys.push_back(g.first);
  // The output follows the order sort_keys_numeric gives these keys. It may only reorder them:
  // at() below throws for a key the index lacks, and a key listed twice would find its group
  // already moved out.
  sort_keys_numeric(keys);
  std::vector<std::pair<std::string, std::vector<Json>>> ordered;
  for (const std::string& k : keys) ordered.push_back(std::move(groups[index.at(k)]));
  return ordered;
}

// Ascending, so the smallest ratio comes first, where build_product_classifies looks for the base
// unit. The sort is stable, which leaves equal ratios in sheet order and so decides which
// duplicate survives.
void sort_rows_by_ratio(std::vector<Json>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
    return number_field_numbers_only(a, "ratioToBaseUnit") < number_field_numbers_only(b, "ratioToBaseUnit");
  });
}

// q is how many base units the larger unit holds, so the cost is multiplied by it and the stock
// figures are divided. A base cost of 1000 with noInventory 48 and q 24 gives cost 24000 and
// noInventory 2. Whatever the row itself held in these fields is overwritten; its other fields
// stay.
Json derive_larger_unit(Json unit, const Json& base, double q) {
  unit["priceCost"] = json_number_integers_below_2_53(number_field_numbers_only(base, "priceCost") * q);
  for (const char* key : {"noInventory", "noStoreNotSale", "valueWarningInventory"})
    unit[key] = json_number_integers_below_2_53(number_field_numbers_only(base, key) / q);
  unit["enableInventory"] = field_or_null(base, "enableInventory");
  unit["outOfStock"] = field_or_null(base, "outOfStock");
  return unit;
}

// Row fields erased from each unit once the body is built. rowNumber is not among them, because
// resolve_group_body still quotes it.
constexpr const char* kGroupLevelKeys[] = {"images",      "publicOnWeb", "properties", "categories",
                                           "description", "productName", "location",   "stt"};

// Builds one group's body, or appends its failure.
std::optional<Json> build_group_body(std::vector<Json> rows, std::vector<Json>& failures) {
  // This reference points into rows, which are moved away further down, so everything taken from
  // the first row, location included, is copied before build_product_classifies is called.
  const Json& first = rows.front();
  Json name = clone_field_or(first, "productName", nullptr);
  const std::int64_t row = integer_field_integers_only(first, "rowNumber");
  Json body = Json::object();
  body["rowNumber"] = row;
  body["productName"] = name;
  body["images"] = clone_field_or(first, "images", Json::array());
  body["categories"] = clone_field_or(first, "categories", Json::array());
  body["description"] = clone_field_or(first, "description", "");
  body["publicOnWeb"] = clone_field_or(first, "publicOnWeb", true);
  std::optional<Json> location;
  if (const Json* l = member_of(first, "location")) location = *l;
  auto classifies = build_product_classifies(std::move(rows));
  if (!classifies) {
    failures.push_back(make_group_failure(row, name, classifies.error()));
    return std::nullopt;
  }
  body["productClassifies"] = std::move(*classifies);
  if (location) body["location"] = std::move(*location);
  // A group may not list its own SkuCodes as toppings or ingredients: it would wait for an id that
  // only creating this same group can supply.
  if (auto r = find_self_reference(body, "toppingIds")) {
    failures.push_back(make_group_failure(*r, name, "SkuCode của Topping không hợp lệ"));
    return std::nullopt;
  }
  if (auto r = find_self_reference(body, "ingredientIds")) {
    failures.push_back(make_group_failure(*r, name, "SkuCode của thành phần không hợp lệ"));
    return std::nullopt;
  }
  // Done last, since build_product_classifies reads the properties from the rows to fill each
  // classify.
  for (Json* unit : collect_group_units(body))
    for (const char* key : kGroupLevelKeys) unit->erase(key);
  return body;
}

}  // namespace

// One bad classify refuses the whole group: the error return discards the classifies already
// built.
std::expected<Json, std::string> build_product_classifies(std::vector<Json> rows) {
  Json classifies = Json::array();
  for (auto& [key, classify_rows] : group_rows_by(rows, classify_key)) {
    sort_rows_by_ratio(classify_rows);
    const Json* first_ratio = member_of(classify_rows.front(), "ratioToBaseUnit");
    // Worked out before the loop below moves the rows out. The ratio has to be a number equal to
    // 1, so a missing ratio or the text "1" fails.
    const bool base_wrong = !(first_ratio && first_ratio->is_number() && first_ratio->get<double>() == 1);
    std::unordered_set<std::string> ratios, units, bases;
    Json kept = Json::array();
    std::int64_t position = 0;
    for (Json& row : classify_rows) {
      // Numbered before duplicates are dropped, so unitId can have gaps: ratios 1, 1, 12 with
      // distinct units leave unitIds 0 and 2.
      row["unitId"] = position++;
      if (!ratios.insert(json_text_numbers_exact_or_undefined_field(row, "ratioToBaseUnit")).second) continue;
      if (!units.insert(json_text_numbers_exact_or_undefined_field(row, "unit")).second) continue;
      bases.insert(json_text_numbers_exact_or_undefined_field(row, "unitBase"));
      kept.push_back(std::move(row));
    }
    // Dropped rows add nothing to bases. When both faults apply, differing unitBase values are
    // reported ahead of the wrong ratio.
    if (bases.size() >= 2) return std::unexpected(std::string("Có nhiều đơn vị cơ bản"));
    if (base_wrong) return std::unexpected(std::string("Đơn vị cơ bản không hợp lệ"));
    // kept has at least one element, because a group is made with a row in it and the first row
    // passes both duplicate checks. The copy stays valid while the loop rewrites units and after
    // kept is moved into the result.
    const Json base = kept.front();
    for (Json& unit : kept)
      if (const Json* q = member_of(unit, "ratioToBaseUnit"); q && q->is_number() && q->get<double>() > 1)
        unit = derive_larger_unit(std::move(unit), base, q->get<double>());
    classifies.push_back(Json{{"properties", clone_field_or(base, "properties", Json::array())}, {"productUnits", std::move(kept)}});
  }
  return classifies;
}

// Collects all SkuCodes of the group before comparing, so a reference to a unit later in the body
// is caught too. It needs rowNumber on the units and therefore has to run before
// resolve_group_body.
std::optional<std::int64_t> find_self_reference(Json& body, std::string_view key) {
  auto units = collect_group_units(body);
  std::unordered_set<std::string> skus;
  for (Json* unit : units)
    if (auto sku = nonempty_text_member(*unit, "skuCode")) skus.insert(*sku);
  for (Json* unit : units)
    if (const Json* list = member_of(*unit, key); list && list->is_array())
      for (const Json& element : *list)
        if (skus.contains(json_text_numbers_exact_or_undefined(&element))) return integer_field_integers_only(*unit, "rowNumber");
  return std::nullopt;
}

std::vector<Json> build_group_bodies(std::vector<Json> rows, std::vector<Json>& failures) {
  std::vector<Json> bodies;
  // The prefix keeps the key from being empty or all digits, whatever the product is called,
  // before it reaches sort_keys_numeric.
  auto group_key = [](const Json& row) { return "g:" + make_slug(text_member(row, "productName")); };
  for (auto& [key, group] : group_rows_by(rows, group_key))
    if (auto body = build_group_body(std::move(group), failures)) bodies.push_back(std::move(*body));
  return bodies;
}

// A reply without the map changes nothing, and a SkuCode already present takes the new id.
void enter_created_skus(SkuProductMap& skus, const Json& reply) {
  if (const Json* map = member_of(reply, "mapSkuCodeToProductId"); map && map->is_object())
    for (const auto& [sku, id] : map->items()) skus[sku] = id;
}

// An entry whose id is null counts as missing. The message names the unit's row, or the group's
// when the unit's is 0: unit row 0 and group row 7 give "Dòng 7".
std::expected<Json, std::string> resolve_sku_reference(const SkuProductMap& skus, std::int64_t group_row,
                                                       const std::string& sku, std::int64_t unit_row,
                                                       std::string_view list_name) {
  if (auto it = skus.find(sku); it != skus.end() && is_value_truthy(it->second)) return it->second;
  return std::unexpected("Dòng " + std::to_string(unit_row != 0 ? unit_row : group_row) + ". SkuCode " + sku +
                         " trong danh sách " + std::string(list_name) +
                         " chưa tồn tại hoặc sản phẩm tham chiếu chưa được import thành công");
}

std::expected<Json, std::string> resolve_group_body(Json body, const CategorySlugMap& categories,
                                                    const SkuProductMap& skus) {
  const std::int64_t group_row = integer_field_integers_only(body, "rowNumber");
  Json resolved = Json::array();
  if (const Json* names = member_of(body, "categories"); names && names->is_array())
    for (const Json& element : *names) {
      auto it = categories.find(make_slug(nonempty_text(&element).value_or("")));
      resolved.push_back(it == categories.end() ? Json() : it->second);
    }
  // Only the first category can become categoryId: ids 5, 9 give 5, while null, 9 give null. It is
  // read here because the next line moves the list away.
  body["categoryId"] = !resolved.empty() && is_value_truthy(resolved.front()) ? resolved.front() : Json();
  body["categories"] = std::move(resolved);
  for (Json* unit : collect_group_units(body)) {
    const std::int64_t unit_row = integer_field_integers_only(*unit, "rowNumber");
    // Shared by both lists and the quantities: once it is set the remaining lookups are skipped,
    // so the first refusal is the one returned, before anything is stored in this unit.
    std::optional<std::string> refusal;
    auto resolve_list = [&](const char* key, std::string_view list_name) {
      Json ids = Json::array();
      if (const Json* list = member_of(*unit, key); list && list->is_array())
        for (const Json& element : *list) {
          if (refusal) break;
          auto id = resolve_sku_reference(skus, group_row, json_text_numbers_exact_or_undefined(&element), unit_row, list_name);
          if (id) ids.push_back(std::move(*id));
          else refusal = id.error();
        }
      return ids;
    };
    Json toppings = resolve_list("toppingIds", "topping");
    Json ingredients = resolve_list("ingredientIds", "thành phần");
    Json quantities = Json::object();
    if (const Json* q = member_of(*unit, "ingredientQuantities"); q && q->is_object())
      for (const auto& [sku, quantity] : q->items()) {
        if (refusal) break;
        auto id = resolve_sku_reference(skus, group_row, sku, unit_row, "thành phần");
        // The quantity is re-keyed from SkuCode to product id, as text because JSON object keys
        // are strings.
        if (id) quantities[json_text_numbers_exact_or_undefined(&*id)] = quantity;
        else refusal = id.error();
      }
    if (refusal) return std::unexpected(std::move(*refusal));
    (*unit)["toppingIds"] = std::move(toppings);
    (*unit)["ingredientIds"] = std::move(ingredients);
    (*unit)["ingredientQuantities"] = std::move(quantities);
    unit->erase("rowNumber");
  }
  body.erase("rowNumber");
  return body;
}

// The flag false selects the create form. On success the body is moved out, so the caller's object
// must not be read afterwards.
Result<Json> checked_group_create_body(Json& body) {
  if (auto ok = validate_product_group_body(body, false); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> checked_group_update_body(Json& body) {
  if (auto ok = validate_product_group_body(body, true); !ok) return fail(ok.error());
  return std::move(body);
}

void send_group_create(Json body, const ImportWriter& writer, const CategorySlugMap& categories,
                       SkuProductMap& skus, ProductImportProgress& progress) {
  // Row and name are copied before the body is moved, since either failure below still quotes
  // them.
  const std::int64_t group_row = integer_field_integers_only(body, "rowNumber");
  const Json name = field_or_null(body, "productName");
  auto resolved = resolve_group_body(std::move(body), categories, skus);
  // A reference that cannot be resolved is recorded without starting a write.
  if (!resolved) {
    progress.errors.push_back(make_group_failure(group_row, name, std::move(resolved.error())));
    ++progress.processedGroups;
    return;
  }
  auto created = run_write_operation(writer.state, writer.session, std::move(*resolved), checked_group_create_body,
                                     [](DbConn& conn, const Session& session, const Json& checked) {
                                       return create_product_group(conn, session, checked);
                                     });
  if (!created) {
    progress.errors.push_back(make_group_failure(group_row, name, refusal_text(created.error())));
  } else {
    ++progress.created;
    // Makes this product's SkuCodes available to groups sent later that use them as toppings or
    // ingredients.
    enter_created_skus(skus, *created);
  }
  ++progress.processedGroups;
}

}  // namespace mirel
