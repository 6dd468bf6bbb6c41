/*
 * Creates a product group from one request: a row for each unit of each classify, all under one
 * new group id. Names and property sets are checked first, then rows are built in memory with
 * their stock, cost, SKU code and topping checks, and only when all are built are they given codes
 * and inserted. The rows share one NewGroup context, including the SKU code object used by both
 * the check and the assignment. The event and the reply are made last, from the rows as stored.
 */
#include "modules/product/group_writes.hpp"

#include <vector>

#include "modules/events/product.hpp"
#include "modules/product/group_fields.hpp"
#include "modules/product/name_key.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "modules/product/sku.hpp"
#include "modules/product/toppings.hpp"
#include "modules/product/units.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// A live product of the shop already carries the name: the checksum finds
// the candidates on its index, the slug decides, so that two names whose
// checksums collide are not taken for one.
Status check_product_name_free(DbConn& conn, const Session& session, const std::string& slug, std::int64_t crc) {
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("crcSlug", crc)},
      std::vector<FieldName>{"productId", "slug"}, {});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows)
    if (text_member(row, "slug") == slug) return fail_code("EXIST_PRODUCT_NAME");
  return {};
}

// The two flags stay JSON as sent, with false when missing, and are judged by truthiness later;
// the amounts are turned into numbers here for the ratio arithmetic.
BaseStock read_base_stock(const Json& base) {
  BaseStock stock;
  stock.enableInventory = json_value_or_default(member_of(base, "enableInventory"), false);
  stock.outOfStock = json_value_or_default(member_of(base, "outOfStock"), false);
  auto number = [&](std::string_view key) { return number_field(base, key); };
  stock.noInventory = number("noInventory");
  stock.priceCost = number("priceCost");
  stock.noStoreNotSale = number("noStoreNotSale");
  stock.valueWarningInventory = number("valueWarningInventory");
  return stock;
}

// The rules on kinds, toppings and ingredients, for every unit of a classify
// before its first row is built.
Status apply_kind_rules(Json& units, const BaseStock& base, std::size_t classify_count) {
  const std::size_t unit_count = units.size();
  for (Json& unit : units) {
    // Read before an ingredient's type is set to 1 below, so the two stock flags are judged
    // against the kind as sent.
    const std::int64_t kind = integer_field(unit, "type");
    if (kind != 1) {
      if (is_value_truthy(base.enableInventory)) return fail(make_invalid_data_error(kOnlySingleKindTracksStock));
      if (is_value_truthy(base.outOfStock)) return fail(make_invalid_data_error(kOnlySingleKindOutOfStock));
    }
    // Topping is tested first, so a unit flagged as both topping and ingredient follows the
    // topping rules and keeps its type.
    if (truthy_field(unit, "isTopping")) {
      unit["toppingIds"] = Json::array();
      if (unit_count != 1) return fail(make_invalid_data_error("Sản phẩm topping chỉ được phép có 1 đơn vị tính"));
      if (classify_count > 1) return fail(make_invalid_data_error("Sản phẩm topping chỉ được phép có 1 phân loại"));
      if (kind == 4) return fail(make_invalid_data_error("Sản phẩm topping không được là loại combo"));
    } else if (truthy_field(unit, "isIngredient")) {
      unit["toppingIds"] = Json::array();
      unit["type"] = 1;
      if (unit_count != 1) return fail(make_invalid_data_error("Sản phẩm nguyên liệu chỉ được phép có 1 đơn vị tính"));
      if (classify_count > 1) return fail(make_invalid_data_error("Sản phẩm nguyên liệu chỉ được phép có 1 phân loại"));
    }
    // The type is read again because the ingredient branch may have just changed it; such a unit
    // loses its ingredient list here too.
    if (integer_field(unit, "type") == 1) unit["ingredientIds"] = Json::array();
  }
  return {};
}

// Keyed by the code's text, so a code stored as a whole number is found by its digits. If two rows
// carried the same code, the later one would win.
Json build_sku_map(const std::vector<Json>& inserted) {
  Json map = Json::object();
  for (const Json& row : inserted) {
    const Json* id = member_of(row, "productId");
    map[json_text_whole_as_integer(member_of(row, "skuCode"))] = id ? *id : Json();
  }
  return map;
}

// The classify entries of the group ({classifyId, properties}); each classify
// of the body gets its new classifyId (a classify that is no object becomes
// an empty one).
Json assign_classify_ids(Json& classifies) {
  Json classify_list = Json::array();
  for (Json& classify : classifies) {
    if (!classify.is_object()) classify = Json::object();
    // The id is put into both the classify and the group's entry. add_classify_rows reads it back
    // from the classify, so this must run before any row is built.
    classify["classifyId"] = generate_uuid();
    Json entry = Json::object();
    entry["classifyId"] = classify["classifyId"];
    entry["properties"] = clone_array_or_empty(member_of(classify, "properties"));
    classify_list.push_back(std::move(entry));
  }
  return classify_list;
}

// What every row of the new group shares.
struct NewGroup {
  // Most members are references to locals of create_product_group, so the struct must not outlive
  // that call.
  DbConn& conn;
  const Session& session;
  const Json& shared;         // the group's common fields
  const Json& classify_list;  // the group's classify entries
  const std::string& group_id;
  std::size_t classify_count;
  ShopSkuCodes& sku_codes;
};

// The row of one unit: the unit's fields over the shared ones, its stock in
// its own unit, its cost from its ingredients, checked SKU code and toppings.
Result<Json> new_unit_row(const NewGroup& group, const Json& unit, const Json& fields, const BaseStock& base) {
  const double ratio = number_field(unit, "ratioToBaseUnit");
  Json row = merge_object_fields_in_products(unit, fields);
  set_unit_stock_fields(row, ratio, base);
  // With a ratio of 12 and a base cost of 5 the import price is 60. It is taken from the base
  // unit's cost even when the next step replaces priceCost by the cost of the ingredients.
  row["priceImport"] = make_json_number(ratio * base.priceCost);
  if (auto r = check_sku_code_free(group.sku_codes, member_of(row, "skuCode")); !r) return fail(r.error());
  // The merged row is passed, not the bare unit, so the check sees the fields the row will be
  // stored with.
  if (integer_field(row, "type") != 1) {
    auto cost = check_ingredients_and_cost(group.conn, group.session.shopId, std::nullopt, row);
    if (!cost) return fail(cost.error());
    row["priceCost"] = make_json_number(*cost);
  }
  if (auto r = check_topping_ids(group.conn, group.session.shopId, std::nullopt, member_of(row, "toppingIds")); !r)
    return fail(r.error());
  return row;
}

// The rows of one classify, one per unit by unitId, appended to `rows`
// (orderInGroup goes on from the rows before).
Status add_classify_rows(const NewGroup& group, const Json& classify, std::vector<Json>& rows) {
  Json units_list = build_classify_units(classify);
  if (auto r = check_unit_ratios_unique(units_list); !r) return fail(r.error());
  Json units = clone_array_or_empty(member_of(classify, "productUnits"));
  // The order matters twice: units[0] supplies the base stock and cost for the whole classify, and
  // the rows are numbered in this order.
  sort_units_by_unit_id(units);
  if (auto r = check_unit_list(units); !r) return fail(r.error());
  const BaseStock base = read_base_stock(units[0]);
  // A stock of 5 with the inventory flag off is refused, while a stock of 0 passes whatever the
  // flag says.
  if (base.noInventory > 0 && !is_value_truthy(base.enableInventory))
    return fail_code("TRY_SET_INVENTORY_WHEN_DISABLE");
  // May change the units' types, toppings and ingredients in place, so it has to run before the
  // rows are built from them.
  if (auto r = apply_kind_rules(units, base, group.classify_count); !r) return fail(r.error());

  // A fresh copy for each classify, so the ids and properties set below do not carry over to the
  // next one.
  Json fields = group.shared;
  fields["units"] = units_list;
  fields["groupId"] = group.group_id;
  fields["classifyId"] = field_or_null(classify, "classifyId");
  fields["properties"] = clone_array_or_empty(member_of(classify, "properties"));
  for (const Json& unit : units) {
    // `rows` still holds the earlier classifies' rows, so two classifies of three units each are
    // numbered 1 to 3 and 4 to 6.
    fields["orderInGroup"] = static_cast<std::int32_t>(rows.size() + 1);
    fields["classifies"] = group.classify_list;
    auto row = new_unit_row(group, unit, fields, base);
    if (!row) return fail(row.error());
    rows.push_back(std::move(*row));
  }
  return {};
}

// Inserts the rows (SKU codes given first) and gives them as stored.
Result<std::vector<Json>> insert_group_rows(DbConn& conn, const Session& session, ShopSkuCodes& sku_codes,
                                            std::vector<Json> rows) {
  // These pointers lead into `rows`, which must not grow or shrink until the codes have been
  // assigned.
  std::vector<Json*> to_fill;
  for (Json& row : rows) to_fill.push_back(&row);
  if (auto r = assign_sku_codes(sku_codes, to_fill); !r) return fail(r.error());
  std::vector<Json> inserted;
  inserted.reserve(rows.size());
  for (Json& row : rows) {
    // The row is moved into the insert, so from here on only the stored version may be read.
    auto stored = insert_product_row(conn, session, std::move(row));
    if (!stored) return fail(stored.error());
    inserted.push_back(std::move(*stored));
  }
  return inserted;
}

}  // namespace

Result<Json> create_product_group(DbConn& conn, const Session& session, const Json& request_body,
                                  std::span<const EventListener> listeners) {
  // Works on a copy, because normalizing the properties changes the body and the caller's request
  // is const.
  Json body = request_body;
  const std::string name = trimmed_product_name(body);
  normalize_classify_properties(body);
  Json classifies = clone_array_or_empty(member_of(body, "productClassifies"));
  // Counted after normalizing, so sets that become equal by it count as one: three classifies with
  // two distinct sets are refused.
  if (count_distinct_property_sets(classifies) != classifies.size()) return fail_code("DUPLICATE_PROPERTIES");

  const std::string slug = product_name_slug(name);
  const std::int64_t crc = slug_checksum(slug);
  // Both forms of the name are needed: the checksum narrows the query and the slug settles whether
  // a candidate is a real match.
  if (auto free = check_product_name_free(conn, session, slug, crc); !free) return fail(free.error());

  // Read before the inserts, so the new rows have to be added to these counts by hand further
  // down.
  auto shop = read_shop_product_counts(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json categories = filter_known_categories(member_of(*shop, "productCategories"), member_of(body, "categories"));
  const Json enable_tax = json_value_or_default(member_of(body, "enableTax"), true);
  Json shared = build_group_common_fields(body, name, categories, enable_tax);
  drop_absent_optional_fields(shared, body);

  const std::string group_id = generate_uuid();
  // Changes `classifies` by giving its members their ids, and must therefore come before the loop
  // that builds the rows.
  const Json classify_list = assign_classify_ids(classifies);
  ShopSkuCodes sku_codes(conn, session.shopId);
  const NewGroup group{conn, session, shared, classify_list, group_id, classifies.size(), sku_codes};
  std::vector<Json> rows;
  // The whole group is built before anything is inserted, so a fault in the last classify is
  // reported with no product row written yet.
  for (const Json& classify : classifies)
    if (auto r = add_classify_rows(group, classify, rows); !r) return fail(r.error());
  auto inserted = insert_group_rows(conn, session, sku_codes, std::move(rows));
  if (!inserted) return fail(inserted.error());

  // A shop count of 40 and 6 inserted rows give 46; units count one by one, not the group as one
  // product.
  const double no_unit_product = number_field(*shop, "noUnitProduct") + static_cast<double>(inserted->size());
  const Json empty = Json::array();
  // A new group has no earlier categories, so the old side is an empty list with a count of 0 and
  // the new side carries the number of inserted rows.
  Json product_categories = adjust_category_counts(&empty, categories, *shop, 0, static_cast<double>(inserted->size()));

  Json payload = Json::object();
  payload["listProducts"] = Json(*inserted);
  payload["productCategories"] = product_categories;
  // Raised after all inserts have succeeded, so listeners receive the stored rows and not the
  // request's version of them.
  emit_event_with(listeners, conn, session, kCreateGroupProduct, payload);

  Json reply = Json::object();
  // The root is the first unit row of the first classify, or null when nothing was inserted.
  reply["rootProduct"] = inserted->empty() ? Json() : inserted->front();
  reply["noUnitProduct"] = make_json_number(no_unit_product);
  reply["productCategories"] = std::move(product_categories);
  reply["mapSkuCodeToProductId"] = build_sku_map(*inserted);
  return reply;
}

}  // namespace mirel
