/*
 * Applies one set of changes to many products of a shop. read_update_meta_request checks the body,
 * then update_product_meta picks the product ids once and spreads the changes over several writes:
 * list columns, one plain UPDATE, a merge of metaInfo per product, price tiers and the base unit.
 * These steps share a working copy of the meta; each takes out or replaces what it handles, and
 * the keys left over become column names in the plain UPDATE, so their order matters. No
 * transaction is begun here, so undoing earlier writes after a late error is up to the caller.
 */
#include "modules/product/bulk_meta.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/price_tiers.hpp"
#include "modules/product/product_batch_writes.hpp"
#include "modules/product/product_list_query.hpp"
#include "schema/model.hpp"
#include "store/sql_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/sql_identifier.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// A key allowed here ends up as a column of the plain UPDATE unless an earlier step takes it out
// of the working copy, as happens to changePriceValue, priceListPatches and metaInfo. A new key
// therefore needs a Products column or a step of its own.
constexpr std::array<std::string_view, 17> kMetaKeys = {
    "price",       "priceRent",   "pricePromotion", "changePriceValue", "priceListPatches",
    "metaInfo",    "categoryId",  "unitBase",       "videos",           "vat",
    "vatRate",     "tncnRate",    "taxGroup",       "labelId",          "location",
    "publicOnWeb", "internalNote"};

constexpr FieldRule kUpdateMetaBodyRules[] = {
    {.name = "groupIds", .kind = FieldKind::TextList, .required = true, .max_count = kMaxMetaGroups},
};

// The placeholders are filled in order: the uniform promotional price, then the price it exceeds.
// The second message also takes the product's name.
constexpr const char* kUniformAboveNewPrice = "Giá khuyến mãi đồng giá ({}) không được lớn hơn giá bán mới ({})";
constexpr const char* kUniformAboveProductPrice =
    "Giá khuyến mãi đồng giá ({}) không được lớn hơn giá bán ({}) của sản phẩm {}";

bool is_meta_key(std::string_view key) { return std::find(kMetaKeys.begin(), kMetaKeys.end(), key) != kMetaKeys.end(); }

// A JSON number within the amount bound (no text).
std::optional<double> bounded_json_number(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!is_within_amount_bound(number)) return std::nullopt;
  return number;
}

bool is_price_or_absent(const Json& meta, std::string_view key) {
  const Json* value = member_of(meta, key);
  if (!value) return true;
  // An absent key passes, but an explicit null is refused because it is not a number. Zero is
  // accepted.
  auto number = bounded_json_number(value);
  return number && *number >= 0;
}

// The promotion mode: "$", "%" or "=", else the empty text.
std::string promotion_mode(const Json& meta) {
  const Json* mode = member_of(meta, "pricePromotion");
  if (!mode || !mode->is_string()) return {};
  const std::string& text = mode->get_ref<const std::string&>();
  return text == "$" || text == "%" || text == "=" ? text : std::string();
}

bool is_valid_change_value(const Json& meta) {
  const Json* promotion = member_of(meta, "pricePromotion");
  const Json* change = member_of(meta, "changePriceValue");
  // The amount is judged only together with a mode, so either key alone passes.
  if (!promotion || !change) return true;
  auto value = bounded_json_number(change);
  if (!value) return false;
  const std::string mode = promotion_mode(meta);
  if (mode == "$") return *value > 0;
  if (mode == "=") return *value >= 0;
  // 100 passes, 0 and 101 do not. With a null pricePromotion no mode matches, and a number within
  // the bound is enough.
  if (mode == "%") return *value > 0 && *value <= 100;
  return true;
}

bool are_valid_patches(const Json& meta) {
  const Json* patches = member_of(meta, "priceListPatches");
  if (!patches) return true;
  // The size limit also bounds the linear duplicate search below. The tiers inside data are not
  // examined here; update_product_meta does that before it writes.
  if (!patches->is_array() || patches->size() > kMaxMetaPriceListPatches) return false;
  std::vector<std::int64_t> seen;
  for (const Json& patch : *patches) {
    const Json* id = member_of(patch, "priceListId");
    const Json* data = member_of(patch, "data");
    if (!patch.is_object() || !id || !id->is_number() || !data || !data->is_array()) return false;
    const double value = id->get<double>();
    if (value != std::trunc(value)) return false;
    const std::int64_t whole = saturating_trunc_to_i64(value);
    // Ids are compared as whole numbers, so 7 and 7.0 are duplicates. One price list may appear
    // only once in a request.
    if (std::find(seen.begin(), seen.end(), whole) != seen.end()) return false;
    seen.push_back(whole);
  }
  return true;
}

// Runs one UPDATE of its own text with its bound values.
Status run_update(DbConn& conn, const std::string& sql, const std::vector<SqlValue>& params) {
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all_static(params);
  return st->run();
}

// The products of the request, read once: the shop's active products of
// the groups, else of the category (`fromCategoryId` when truthy, else
// those without one).
Result<std::vector<std::string>> select_meta_products(DbConn& conn, const Session& session,
                                                      const UpdateMetaRequest& request, SqlConditionList& selection) {
  // The conditions are handed back through selection, because derive_promotion narrows them
  // further to look for products that are too cheap.
  selection = product_base_conditions(session.shopId);
  if (!request.group_ids.empty()) {
    add_in_condition(selection, "groupId", std::vector<Json>(request.group_ids.begin(), request.group_ids.end()));
  } else {
    const Json* category = request.from_category_id ? &*request.from_category_id : nullptr;
    add_equals_condition(selection, "categoryId", is_json_truthy(category) ? *category : Json());
  }
  SqlText where = render_where_clause(selection);
  return query_string_column(conn, "SELECT \"productId\" FROM \"Products\"" + where.sql, where.params);
}

// The chosen products as a condition on their ids (one bound JSON list, so
// the statement does not grow with the selection).
SqlConditionList chosen_products(const std::vector<std::string>& ids) {
  SqlConditionList list;
  // With no ids the bound list is [], which matches no row, so later statements can run on an
  // empty selection without changing anything.
  set_named_condition(list, "productId", "\"productId\" IN (SELECT value FROM json_each(?))", {Json(ids).dump()});
  return list;
}

// The promotion over each product's own price: the mode text leaves the
// working copy, the expression (with its one bound REAL) takes its place in
// the UPDATE.
SqlCondition price_expression(Json& work, const char* sql, double value) {
  // Without the erase the UPDATE would set pricePromotion twice, once to the mode text and once to
  // the expression.
  work.erase("pricePromotion");
  return SqlCondition{"", sql, {value}};
}

// The promotional price of the mode: a number put in the working copy, or
// (without `price` in the meta) an SQL expression over each product's price.
Result<std::optional<SqlCondition>> derive_promotion(DbConn& conn, const SqlConditionList& selection, const Json& meta,
                                                     Json& work) {
  const std::string mode = promotion_mode(meta);
  // A null pricePromotion has no mode and stays in the working copy, to be written like any other
  // plain column.
  if (mode.empty()) return std::nullopt;
  const bool with_price = meta.contains("price");
  const double price = number_field(meta, "price"), change = number_field(meta, "changePriceValue");
  const double price_floor = std::max(price, 0.0), change_floor = std::max(change, 0.0);
  if (mode == "$") {
    // Computed by the database for each row: a change of 30 turns price 100 into 70 and price 20
    // into 0. The price column is not being set in this branch, so the stored price is what
    // counts.
    if (!with_price) return price_expression(work, "max(\"price\" - ?, 0)", change);
    work["pricePromotion"] = make_json_number(std::max(price_floor - change_floor, 0.0));
  } else if (mode == "%") {
    // A change of 20 binds the factor 0.8, so price 50 becomes 40.
    if (!with_price) return price_expression(work, "\"price\" * ?", 1 - change / 100);
    // With a new price of 200 and a change of 25 every product gets the same 150.
    work["pricePromotion"] = make_json_number((1 - std::min(change_floor, 100.0) / 100) * price_floor);
  } else {
    // A uniform price equal to the new price is allowed.
    if (with_price && change_floor > price)
      return fail_invalid_data(fmt::format(kUniformAboveNewPrice, number_text_whole_as_integer(change_floor),
                                           number_text_whole_as_integer(price)));
    if (!with_price) {
      SqlConditionList cheaper = selection;
      // Without a new price the uniform one must not exceed any stored price. Looking for the
      // cheapest offender is enough: at 50, products priced 40 and 60 are refused with the first
      // one named. A product whose price is NULL does not match the comparison.
      set_named_condition(cheaper, "price", "\"price\" < ?", {change_floor});
      auto found = query_products_paged(conn, cheaper, {sort_term_with_nulls("\"price\"", "ASC")}, 1, std::nullopt,
                                        {"productName", "price"});
      if (!found) return fail(found.error());
      if (!found->empty()) {
        const Json& product = found->front();
        return fail_invalid_data(fmt::format(kUniformAboveProductPrice, number_text_whole_as_integer(change_floor),
                                             number_text_whole_as_integer(number_field(product, "price")),
                                             text_member(product, "productName")));
      }
    }
    work["pricePromotion"] = make_json_number(change_floor);
  }
  return std::nullopt;
}

// Takes the list columns (JSON and ARRAY fields: videos, categories) out of
// the working copy, in its order.
Json take_list_columns(Json& work) {
  const Model& products = lookup_model("Products");
  Json lists = Json::object(), rest = Json::object();
  for (auto& [key, value] : work.items()) {
    const Field* field = products.find_field(key);
    (field && field->is_json_like() ? lists : rest)[key] = std::move(value);
  }
  // The loop has moved the values out of work, so it must be replaced before anyone reads it
  // again.
  work = std::move(rest);
  return lists;
}

Status merge_meta_info(DbConn& conn, const std::vector<std::string>& ids, const Json& meta_info) {
  // metaInfo is a single stored object, so it is read, merged and written back per product to keep
  // members the request does not mention: {"a":1,"b":2} with {"b":3} becomes {"a":1,"b":3}.
  auto rows = load_products_by_ids_in_order(conn, ids, {"productId", "metaInfo"});
  if (!rows) return fail(rows.error());
  std::vector<std::pair<std::string, Json>> changes_by_id;
  for (const Json& row : *rows)
    changes_by_id.emplace_back(text_member(row, "productId"),
                               Json{{"metaInfo", merge_object_fields(member_of(row, "metaInfo"), meta_info)}});
  return update_products_each(conn, changes_by_id);
}

// The one plain UPDATE: each working-copy key (all meta keys, checked
// against the list), then the promotion expression, then updatedAt.
Status update_plain_columns(DbConn& conn, const Json& work, const std::optional<SqlCondition>& promotion,
                            const SqlConditionList& chosen) {
  std::string sql = "UPDATE \"Products\" SET ";
  // Values must be added in the order of the question marks: working copy, promotion, time, then
  // the WHERE values.
  std::vector<SqlValue> params;
  for (const auto& [key, value] : work.items()) {
    sql += quote_identifier(key) + " = ?, ";
    params.push_back(json_to_sql_value(value));
  }
  if (promotion) {
    sql += "\"pricePromotion\" = " + promotion->sql + ", ";
    params.insert(params.end(), promotion->params.begin(), promotion->params.end());
  }
  // Each assignment before this one ends in a comma, so this last one closes the list correctly
  // even when work is empty.
  sql += "\"updatedAt\" = ?";
  params.emplace_back(format_now_iso());
  SqlText where = render_where_clause(chosen);
  params.insert(params.end(), where.params.begin(), where.params.end());
  return run_update(conn, sql + where.sql, params);
}

// Expects patches that have passed are_valid_patches, since it does not check the fields of an
// entry itself.
std::vector<PriceListPatch> read_patches(const Json* patches) {
  std::vector<PriceListPatch> out;
  if (!patches || !patches->is_array()) return out;
  for (const Json& patch : *patches)
    out.push_back({integer_field(patch, "priceListId"), clone_json_array_field(patch, "data")});
  return out;
}

}  // namespace

// Looks only at the shape of the request. Checks that need stored prices, and those of rent tables
// and tiers, wait for update_product_meta.
Status validate_update_meta(const Json& meta) {
  if (!meta.is_object()) return fail_validate();
  for (auto it = meta.begin(); it != meta.end(); ++it)
    if (!is_meta_key(it.key())) return fail_validate();
  if (!is_price_or_absent(meta, "price") || !is_price_or_absent(meta, "priceRent")) return fail_validate();
  // Null also gives an empty mode, so it is let through explicitly; any other value that is not a
  // known mode is refused.
  if (const Json* promotion = member_of(meta, "pricePromotion");
      promotion && !promotion->is_null() && promotion_mode(meta).empty())
    return fail_validate();
  if (!is_valid_change_value(meta) || !are_valid_patches(meta)) return fail_validate();
  // An absent metaInfo is fine, but null is refused.
  if (const Json* info = member_of(meta, "metaInfo"); info && !info->is_object()) return fail_validate();
  return {};
}

Result<UpdateMetaRequest> read_update_meta_request(Json& body) {
  if (auto ok = check_fields(body, kUpdateMetaBodyRules); !ok) return fail(ok.error());
  UpdateMetaRequest request;
  // The field check must come first: it requires groupIds to be a list of texts, which this loop
  // takes for granted.
  for (const Json& id : body["groupIds"]) request.group_ids.push_back(id.get<std::string>());
  // Absent and null stay distinct: null selects the products without a category, while absent
  // together with no groups selects nothing.
  if (const Json* category = member_of(body, "fromCategoryId")) request.from_category_id = *category;
  if (const Json* meta = member_of(body, "meta")) request.meta = *meta;
  if (auto ok = validate_update_meta(request.meta); !ok) return fail(ok.error());
  return request;
}

Result<Json> update_product_meta(DbConn& conn, const Session& session, const UpdateMetaRequest& request) {
  // With neither groups nor a category given, this stops before the selection could fall back to
  // the products without a category.
  if (request.group_ids.empty() && !request.from_category_id) return Json::object();
  const Json& meta = request.meta;
  Json work = meta;
  // changePriceValue is only an input to the promotion, and the other two have their own steps.
  // Left in, metaInfo would overwrite the stored object instead of being merged into it.
  work.erase("changePriceValue");
  work.erase("priceListPatches");
  work.erase("metaInfo");
  const Json& meta_info = object_field_or_null(meta, "metaInfo");
  // Rent tables and the tiers of all patches are checked before the first write, so a refusal here
  // leaves the products unchanged.
  if (const Json* rent = member_of(meta_info, "priceRentTables");
      rent && rent->is_array() && !is_valid_rent_price_table(rent))
    return fail_invalid_data(kRentTableMessage);
  const std::vector<PriceListPatch> patches = read_patches(member_of(meta, "priceListPatches"));
  for (const PriceListPatch& patch : patches)
    if (auto ok = check_price_tier_list(patch.tiers); !ok) return fail(ok.error());

  SqlConditionList selection;
  auto ids = select_meta_products(conn, session, request, selection);
  if (!ids) return fail(ids.error());
  // Later writes go by id because the update may change categoryId, after which the original
  // selection would no longer find the same rows.
  const SqlConditionList chosen = chosen_products(*ids);

  // The categories list follows the single category: "c1" gives ["c1"], and a falsy value other
  // than null gives an empty list. When categoryId is null or absent, categories is not touched.
  if (const Json* category = member_of(work, "categoryId"); category && !category->is_null())
    work["categories"] = is_json_truthy(category) ? Json::array({*category}) : Json::array();
  // Must run before the writes: it queries through the original selection and can still refuse the
  // request.
  auto promotion = derive_promotion(conn, selection, meta, work);
  if (!promotion) return fail(promotion.error());
  if (Json lists = take_list_columns(work); !lists.empty())
    if (auto ok = update_products_alike(conn, *ids, lists); !ok) return fail(ok.error());
  // The expression alone is reason enough to run: a meta with just "%" and 10 leaves work empty
  // but still has a promotion to write.
  if (!work.empty() || *promotion)
    if (auto ok = update_plain_columns(conn, work, *promotion, chosen); !ok) return fail(ok.error());
  if (meta_info.is_object() && !meta_info.empty())
    if (auto ok = merge_meta_info(conn, *ids, meta_info); !ok) return fail(ok.error());
  // Called even when there are no patches; the last argument tells it whether the request sets a
  // price.
  if (auto ok = update_price_tiers(conn, *ids, patches, meta.contains("price")); !ok) return fail(ok.error());
  // Only rows with ratioToBaseUnit 1 take the base unit's name as their own unit. With unitBase
  // "can", the row of ratio 1 gets unit "can" and a row of ratio 24 keeps its unit.
  if (const Json* unit_base = member_of(work, "unitBase"); is_json_truthy(unit_base)) {
    SqlConditionList base_rows = chosen;
    add_equals_condition(base_rows, "ratioToBaseUnit", 1);
    SqlText where = render_where_clause(base_rows);
    std::vector<SqlValue> params{json_to_sql_value(*unit_base), format_now_iso()};
    params.insert(params.end(), where.params.begin(), where.params.end());
    if (auto ok = run_update(conn, "UPDATE \"Products\" SET \"unit\" = ?, \"updatedAt\" = ?" + where.sql, params); !ok)
      return fail(ok.error());
  }
  return Json::object();
}

}  // namespace mirel
