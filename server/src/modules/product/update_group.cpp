/*
 * Rewrites a product group from a body that describes it whole; both public functions run
 * update_group and differ in one flag. The body is first checked against itself and then against
 * the stored rows. After that each unit becomes either a patch paired with its stored row or a new
 * row, all held in memory in BuiltRows. The helpers share one UpdateContext, and SKU codes are
 * handed out once every row is built. Only then does write_group_rows insert and patch the rows,
 * after which the event is raised and the reply built. A failure during the writing leaves earlier
 * writes in place, so the caller has to roll back its transaction.
 */
#include "modules/product/group_writes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "modules/events/product.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/group_fields.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/name_key.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "modules/product/sku.hpp"
#include "modules/product/toppings.hpp"
#include "modules/product/units.hpp"
#include "modules/product/update_checks.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The classify's base values: from the body's base unit, else from the
// stored row of that unit.
BaseStock read_base_values(const Json& base_unit, const Json* base_row) {
  // The body's value wins, then the stored base row's, then the fallback. A base unit that sends
  // no priceCost while its row holds 12 gives 12; without a stored row it gives 0.
  auto from = [&](std::string_view key, Json fallback) {
    return json_value_or_default(member_of(base_unit, key), row_value_or_default(base_row, key, std::move(fallback)));
  };
  BaseStock base;
  base.priceCost = read_json_f64(from("priceCost", 0));
  base.enableInventory = from("enableInventory", false);
  base.noInventory = read_json_f64(from("noInventory", 0));
  base.outOfStock = from("outOfStock", false);
  // These two are read from the body alone: a stored value does not fill in for one that was not
  // sent.
  base.noStoreNotSale = number_field(base_unit, "noStoreNotSale");
  base.valueWarningInventory = number_field(base_unit, "valueWarningInventory");
  return base;
}

// Collects the result of all classifies before anything is written. The pairs hold a copy of the
// stored row, so old and new values can still be compared after the row has been rewritten.
struct BuiltRows {
  std::vector<Json> new_rows;
  std::vector<std::pair<Json, Json>> pairs;  // (stored row, patch)
};

// Holds references to locals of update_group, so it must not outlive that call. The one
// ShopSkuCodes serves both the checks on sent codes and the later generation of missing ones.
struct UpdateContext {
  DbConn& conn;
  const Session& session;
  const std::vector<Json>& stored;
  const Json& shared;
  const Json& classify_list;
  const std::string& group_id;
  ShopSkuCodes& sku_codes;
  bool keeps_stored_stock;  // the price update: a stock-off product's stored stock is no refusal
};

// Marks and kinds over a classify's sorted units (changed in place).
Status apply_unit_kind_rules(UpdateContext& ctx, Json& units, const BaseStock& base) {
  // The stock flags come from the base unit but are judged against every unit. One unit of another
  // type than 1 is enough to refuse a classify whose base keeps stock or is marked out of stock.
  for (Json& unit : units) {
    if (integer_field(unit, "type") != 1) {
      if (is_value_truthy(base.enableInventory)) return fail(make_invalid_data_error(kOnlySingleKindTracksStock));
      if (is_value_truthy(base.outOfStock)) return fail(make_invalid_data_error(kOnlySingleKindOutOfStock));
    }
    const Json* row = existing_row_if_entry_has_id(unit, ctx.stored);
    if (auto product_id = nonempty_text_member(unit, "productId")) {
      if (truthy_field(unit, "isTopping")) {
        // The topping mark is tested first, so a unit carrying both marks is treated as a topping
        // here, and its ingredientIds are emptied only if its type is 1.
        unit["toppingIds"] = Json::array();
      } else if (truthy_field(unit, "isIngredient")) {
        unit["toppingIds"] = Json::array();
        unit["ingredientIds"] = Json::array();
      }
      const std::int64_t kind = integer_field(unit, "type");
      // Asked only when a product turns into type 4; a row already stored as type 4 is not looked
      // up again. A product that others use as ingredient is refused the change.
      if (kind == 4 && (!row || integer_field(*row, "type") != 4)) {
        auto users = select_products_using_ingredients(ctx.conn, ctx.session.shopId, {*product_id});
        if (!users) return fail(users.error());
        if (!users->empty()) return fail_code("COMBO_IN_COMBO");
      } else if (kind == 1) {
        unit["ingredientIds"] = Json::array();
      }
    } else {
      // Without a productId there is nothing whose users could be looked up, so this branch only
      // adjusts the unit's own fields.
      if (integer_field(unit, "type") == 1) unit["ingredientIds"] = Json::array();
      if (truthy_field(unit, "isTopping")) {
        unit["toppingIds"] = Json::array();
      } else if (truthy_field(unit, "isIngredient")) {
        unit["toppingIds"] = Json::array();
        unit["type"] = 1;
      }
    }
  }
  return {};
}

// Takes the fields by value because it adds groupId and classifyId to its own copy. The checks run
// before the row joins new_rows, so a refused row is never queued for writing.
Status build_new_row(UpdateContext& ctx, const Json& unit, Json fields, const Json& classify_id, double ratio,
                     const BaseStock& base, BuiltRows& out) {
  fields["groupId"] = ctx.group_id;
  fields["classifyId"] = classify_id;
  Json row = merge_object_fields_in_products(unit, fields);
  set_unit_stock_fields(row, ratio, base);
  // The import price of a unit follows from the base cost: a priceCost of 5 with a ratio of 12
  // gives 60.
  row["priceImport"] = make_json_number(base.priceCost * ratio);
  row.erase("productId");
  if (auto r = check_sku_code_free(ctx.sku_codes, member_of(row, "skuCode")); !r) return r;
  // For types other than 1 the cost is worked out from the ingredients and replaces the one set so
  // far; priceImport keeps the value derived from the base cost. No own product id is passed,
  // since the row has none yet.
  if (integer_field(row, "type") != 1) {
    auto cost = check_ingredients_and_cost(ctx.conn, ctx.session.shopId, std::nullopt, row);
    if (!cost) return fail(cost.error());
    row["priceCost"] = make_json_number(*cost);
  }
  if (auto r = check_topping_ids(ctx.conn, ctx.session.shopId, std::nullopt, member_of(row, "toppingIds")); !r)
    return r;
  out.new_rows.push_back(std::move(row));
  return {};
}

// Turns a unit that has a stored row into a patch for it. The checks that need the old state
// compare against stored_row, which goes into the pair unchanged.
Status build_patch(UpdateContext& ctx, const Json& unit, const Json& stored_row, const Json& fields, double ratio,
                   const BaseStock& base, BuiltRows& out) {
  const bool stock_was_on = truthy_field(stored_row, "enableInventory");
  const bool stock_on = is_value_truthy(base.enableInventory);
  // Stock keeping is a one-way switch: off to on passes, on to off is refused.
  if (stock_was_on && !stock_on) return fail_code("CANNOT_CHANGE_ENABLE_INVENTORY");
  // With stock keeping off before and after, a positive stock is refused. base.noInventory can
  // come from the stored base row: a body that sends none while the row holds 3 still gives 3
  // here, and keeps_stored_stock lets exactly that case through.
  if (!stock_was_on && !stock_on && base.noInventory > 0 && !ctx.keeps_stored_stock)
    return fail_code("TRY_SET_INVENTORY_WHEN_DISABLE");

  Json patch = merge_object_fields_in_products(unit, fields);
  set_unit_stock_fields(patch, ratio, base);
  // Filled in only while the stored import price is missing or otherwise falsy; this line does not
  // replace one that is already set.
  if (!truthy_field(stored_row, "priceImport"))
    patch["priceImport"] = make_json_number(base.priceCost * ratio);
  patch.erase("productId");

  const std::string product_id = text_member(stored_row, "productId");
  // An unchanged code is held by this very row, so only a changed one has to be free in the shop.
  if (json_values_differ(member_of(unit, "skuCode"), member_of(stored_row, "skuCode"))) {
    if (auto r = check_sku_code_free(ctx.sku_codes, member_of(unit, "skuCode")); !r) return r;
  }
  if (integer_field(patch, "type") != 1) {
    auto cost = check_ingredients_and_cost(ctx.conn, ctx.session.shopId, product_id, patch);
    if (!cost) return fail(cost.error());
    patch["priceCost"] = make_json_number(*cost);
  }
  // An unchanged topping list skips the check, so a plain price or name change does not run it.
  if (json_values_differ(member_of(patch, "toppingIds"), member_of(stored_row, "toppingIds"))) {
    if (auto r = check_topping_ids(ctx.conn, ctx.session.shopId, product_id, member_of(patch, "toppingIds")); !r)
      return r;
  }
  out.pairs.emplace_back(stored_row, std::move(patch));
  return {};
}

// Walks classifies and units in order and stops at the first refusal. orderInGroup runs on across
// classifies: two classifies with 2 and 3 units number their rows 1 to 5.
Result<BuiltRows> build_group_rows(UpdateContext& ctx, const Json& classifies) {
  BuiltRows out;
  std::int32_t order = 1;
  for (const Json& classify : classifies) {
    const Json properties = clone_array_or_empty(member_of(classify, "properties"));
    const Json classify_id = classify["classifyId"];
    // Built from the classify itself, not from the copy of its units that the kind rules change
    // below.
    const Json units_list = build_classify_units(classify);
    Json units = clone_array_or_empty(member_of(classify, "productUnits"));
    // The sort has to come before the base values are read, because units[0] is taken as the base
    // unit.
    sort_units_by_unit_id(units);
    const BaseStock base = read_base_values(units[0], existing_row_if_entry_has_id(units[0], ctx.stored));
    if (auto r = apply_unit_kind_rules(ctx, units, base); !r) return fail(r.error());

    for (const Json& unit : units) {
      // Each unit starts from a fresh copy, since the new-row branch moves the fields away.
      Json fields = ctx.shared;
      fields["properties"] = properties;
      fields["units"] = units_list;
      fields["classifies"] = ctx.classify_list;
      fields["orderInGroup"] = order;
      const double ratio = number_field(unit, "ratioToBaseUnit");
      const Json* stored_row = existing_row_if_entry_has_id(unit, ctx.stored);
      Status built;
      if (stored_row) {
        built = build_patch(ctx, unit, *stored_row, fields, ratio, base, out);
      } else {
        built = build_new_row(ctx, unit, std::move(fields), classify_id, ratio, base, out);
      }
      if (!built) return fail(built.error());
      ++order;
    }
  }
  return out;
}

// Generated SKU codes for the new rows and the changes that ask for one.
Status assign_group_sku_codes(ShopSkuCodes& sku_codes, BuiltRows& built) {
  // These pointers reach into the vectors of built, so neither vector may grow or be moved until
  // the codes are assigned. That is why this runs after all rows are built.
  std::vector<Json*> sku_rows;
  for (Json& row : built.new_rows) sku_rows.push_back(&row);
  for (auto& [row, patch] : built.pairs) sku_rows.push_back(&patch);
  return assign_sku_codes(sku_codes, sku_rows);
}

// Writes the built rows: inserts the new ones (given back as stored),
// rewrites the changed ones with their search fields, carries cost changes to
// the products that use a row as ingredient, and takes a row that stopped
// being a topping out of every topping list.
Result<Json> write_group_rows(DbConn& conn, const Session& session, BuiltRows& built) {
  Json new_products = Json::array();
  // Inserting moves each row out of new_rows; from here on only the vector's size is meaningful,
  // and the rows as stored are in new_products.
  for (Json& row : built.new_rows) {
    auto inserted = insert_product_row(conn, session, std::move(row));
    if (!inserted) return fail(inserted.error());
    new_products.push_back(std::move(*inserted));
  }
  for (auto& [row, patch] : built.pairs) {
    if (auto r = refresh_product_search_fields(conn, row, patch); !r) return fail(r.error());
  }
  // A separate loop, so that every patch of the group is written before any cost change is carried
  // on to other products.
  for (const auto& [row, patch] : built.pairs) {
    const double old_cost = number_field(row, "priceCost");
    const double new_cost = number_field(patch, "priceCost");
    if (old_cost == new_cost) continue;  // NaN on either side counts as a change
    if (auto r = propagate_ingredient_cost(conn, session.shopId, text_member(row, "productId"), old_cost, new_cost); !r)
      return fail(r.error());
  }
  for (const auto& [row, patch] : built.pairs) {
    const Json* was = member_of(row, "isTopping");
    const Json* now = member_of(patch, "isTopping");
    // Only a strict true turning into a strict false counts. A patch without isTopping, or with
    // null or 0, leaves the topping links alone.
    if (was && now && json_strictly_equal(*was, Json(true)) && json_strictly_equal(*now, Json(false))) {
      if (auto r = remove_topping_links(conn, session.shopId, {text_member(row, "productId")}); !r)
        return fail(r.error());
    }
  }
  return new_products;
}

Result<Json> update_group(DbConn& conn, const Session& session, const Json& request_body,
                          std::span<const EventListener> listeners, bool keeps_stored_stock) {
  // Works on a copy because the next steps change the body.
  Json body = request_body;
  const std::string group_id = text_member(body, "groupId");
  // Comes before the classifies are copied out, so the duplicate check below compares normalised
  // properties. Three classifies of which two share a property set give 2 distinct sets and are
  // refused.
  normalize_classify_properties(body);
  Json classifies = clone_array_or_empty(member_of(body, "productClassifies"));
  if (auto r = check_topping_ingredient_marks(classifies); !r) return fail(r.error());
  if (count_distinct_property_sets(classifies) != classifies.size()) return fail_code("DUPLICATE_PROPERTIES");

  auto stored = select_group_products(conn, session.shopId, group_id);
  if (!stored) return fail(stored.error());
  if (stored->empty()) return fail_code("NOT_EXIST_PRODUCT");
  const Json& first_row = stored->front();
  const Json enable_tax = json_value_or_default(member_of(body, "enableTax"),
                                                json_value_or_default(member_of(first_row, "enableTax"), true));
  if (auto r = check_stored_marks(*stored, classifies); !r) return fail(r.error());

  auto shop = read_shop_product_counts(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json categories = filter_known_categories(member_of(*shop, "productCategories"), member_of(body, "categories"));
  const Json old_classifies = clone_array_or_empty(member_of(first_row, "classifies"));
  const std::string name = trimmed_product_name(body);
  Json shared = build_group_common_fields(body, name, categories, enable_tax);
  // The shared fields go onto every row of the group, so an optional field the body did not send
  // has to be taken out here or it would be written over all of them.
  drop_absent_optional_fields(shared, body);
  if (auto r = check_name_not_used_by_other_group(conn, session, name, first_row); !r) return fail(r.error());

  if (auto r = match_body_with_stored_rows(classifies, *stored); !r) return fail(r.error());
  // Has to run before build_group_rows, which reads classifyId from each classify and puts this
  // list on every row.
  auto classify_list = settle_classify_ids(classifies, old_classifies);
  if (!classify_list) return fail(classify_list.error());

  ShopSkuCodes sku_codes(conn, session.shopId);
  UpdateContext ctx{conn, session, *stored, shared, *classify_list, group_id, sku_codes, keeps_stored_stock};
  auto built = build_group_rows(ctx, classifies);
  if (!built) return fail(built.error());

  if (auto r = assign_group_sku_codes(sku_codes, *built); !r) return fail(r.error());

  // Only new rows add to the shop's count: 10 units with 3 patched and 2 new give 12.
  const double no_unit_product = number_field(*shop, "noUnitProduct") + static_cast<double>(built->new_rows.size());
  const Json root_product = first_row;
  // The old categories are reckoned with the stored row count and the new ones with the count
  // after the update: 3 stored rows, all patched, plus 1 new row pass 3 and 4.
  Json product_categories =
      adjust_category_counts(member_of(first_row, "categories"), categories, *shop, static_cast<double>(stored->size()),
                             static_cast<double>(built->pairs.size() + built->new_rows.size()));

  auto new_products = write_group_rows(conn, session, *built);
  if (!new_products) return fail(new_products.error());

  Json payload = Json::object();
  // Copied here because the reply below takes the same value by move.
  payload["productCategories"] = product_categories;
  payload["rootProduct"] = root_product;
  payload["listNewProducts"] = std::move(*new_products);
  payload["arrayProductAndBodyUpdate"] = build_product_body_pairs(built->pairs);
  payload["employeeId"] = session.ownerId;
  payload["shopId"] = session.shopId;
  emit_event_with(listeners, conn, session, kUpdateGroupProduct, payload);

  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(no_unit_product);
  reply["productCategories"] = std::move(product_categories);
  return reply;
}

}  // namespace

Result<Json> update_product_group(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners) {
  // With false, a positive stock on a product whose stock keeping stays off is refused.
  return update_group(conn, session, body, listeners, false);
}

Result<Json> update_product_group_prices(DbConn& conn, const Session& session, const Json& body,
                                         std::span<const EventListener> listeners) {
  // The flag lifts that single refusal in build_patch; every other check applies to the price
  // update too.
  return update_group(conn, session, body, listeners, true);
}

}  // namespace mirel
