/*
 * Checks a list request's sort texts and turns an accepted key into ORDER BY terms, usually with
 * tie-breaks after the main one. Grouped mode sorts by aggregates and may return them as extra
 * figures; row mode sorts by the row's own columns. Computed entries are worked out later from a
 * row's fields with the same formulas as the row SQL, so the two must change together.
 */
#include "modules/product/list_sort_plan.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/list_params.hpp"
#include "text/json_fields.hpp"
#include "text/sql_identifier.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Acceptance alone does not give an order: `isCombo` and `stocking` pass the check but match no
// branch of the plan, so they add no terms.
constexpr std::string_view kListSortKeys[] = {
    "price",      "noSold",     "skuCode",     "isCombo",     "stocking",      "arriving",        "isSingle",
    "updatedAt",  "createdAt",  "priceCost",   "priceRent",   "promotion",     "isTopping",       "isComplex",
    "textSearch", "outOfStock", "noInventory", "noPriceCost", "lastUpdatedAt", "moneyInventory", "enableInventory",
    "disableInventory"};

// The stock rank of a group (base-unit rows count their stock) and of one
// product, the group's kept stock, whether any row keeps stock, and the
// money held in stock.
constexpr std::string_view kGroupStockRank =
    "SUM(CASE WHEN \"outOfStock\" = 0 AND \"enableInventory\" = 0 THEN 1000 WHEN \"outOfStock\" = 1 AND "
    "\"enableInventory\" = 0 THEN 1 WHEN \"ratioToBaseUnit\" = 1 AND \"noInventory\" = 0 THEN 0 WHEN "
    "\"ratioToBaseUnit\" = 1 AND \"noInventory\" > 0 THEN 100000 + \"noInventory\" ELSE 0 END)";
// The first matching WHEN wins. Kept stock of 5 ranks 100005, above 1000 for goods without stock
// keeping, 1 for those marked out of stock and 0 for kept stock at zero.
constexpr std::string_view kRowStockRank =
    "CASE WHEN \"outOfStock\" = 0 AND \"enableInventory\" = 0 THEN 1000 WHEN \"outOfStock\" = 1 AND "
    "\"enableInventory\" = 0 THEN 1 WHEN \"noInventory\" = 0 THEN 0 ELSE \"noInventory\" + 100000 END";
// Rows whose ratio is not 1 are left out: a base row of 24 and a row of ratio 12 holding 2 sum to
// 24, not 26.
constexpr std::string_view kGroupKeptStock =
    "SUM(CASE WHEN \"ratioToBaseUnit\" = 1 AND \"enableInventory\" = 1 THEN \"noInventory\" ELSE 0 END)";
constexpr std::string_view kGroupKeepsStock = "MAX(CASE WHEN \"enableInventory\" = 1 THEN 1 ELSE 0 END)";
constexpr std::string_view kGroupStockMoney =
    "SUM(CASE WHEN \"ratioToBaseUnit\" = 1 AND \"enableInventory\" = 1 THEN \"noInventory\"*\"priceCost\" ELSE 0 "
    "END)";
constexpr std::string_view kRowStockMoney = "(\"noInventory\"*\"priceCost\")";

constexpr FieldRule kReconcileListRules[] = {{"sortBy", FieldKind::Text, true, false},
                                             {"sortType", FieldKind::Text, true, false},
                                             {"filter", FieldKind::Object, true, false}};

// Builds the plan's terms in one direction for one mode.
struct PlanTerms {
  bool grouped;
  std::string_view direction;
  // The caller's own vector: terms already in it stay in front and so outrank the plan's.
  std::vector<SortTerm>& terms;

  // `name` over the group with `fn`, or the bare column.
  std::string over(std::string_view fn, std::string_view column) const {
    // over("MAX", "price") gives MAX("price") for groups and "price" for rows. A bare column in a
    // grouped statement would take its value from a single row of the group.
    return grouped ? std::string(fn) + "(" + quote_identifier(column) + ")" : quote_identifier(column);
  }
  void add(std::string expression) { terms.push_back(sort_term_with_nulls_in_lists(std::move(expression), direction)); }
  void add_fixed(std::string expression, std::string_view fixed_direction) {
    terms.push_back(sort_term_with_nulls_in_lists(std::move(expression), fixed_direction));
  }
  // Newest change first whichever direction was asked for, unlike the tie-breaks below, which
  // follow it.
  void latest_change_first() { add_fixed(over("MAX", "lastUpdatedAt"), "DESC"); }
  void time_tie_breaks() {
    add(over("MAX", "updatedAt"));
    add(over("MAX", "createdAt"));
  }
};

}  // namespace

Status check_product_list_sort_by(const std::optional<std::string>& sort_by) {
  if (!sort_by || std::ranges::find(kListSortKeys, *sort_by) != std::ranges::end(kListSortKeys)) return {};
  return fail_code("validate");
}

Status check_product_list_sort_type(const std::optional<std::string>& sort_type) {
  // Stricter than the plan's own reading: "desc" is refused here although sort_direction_of takes
  // it as DESC.
  if (!sort_type || *sort_type == "ASC" || *sort_type == "DESC") return {};
  return fail_code("validate");
}

Result<ProductListRequest> read_reconcile_list_request(const Json& body) {
  if (auto ok = check_fields(body, kReconcileListRules); !ok) return fail_code("validate");
  // The direct reads rely on the rules having passed, so the check must stay before them.
  ProductListRequest request{.sort_by = body["sortBy"].get<std::string>(),
                             .sort_type = body["sortType"].get<std::string>(),
                             .text_search = text_member_or_none(body, "textSearch"),
                             .filter = body["filter"],
                             .category_id = text_member_or_none(body, "categoryId")};
  if (auto ok = check_product_list_sort_by(request.sort_by); !ok) return fail(ok.error());
  if (auto ok = check_product_list_sort_type(request.sort_type); !ok) return fail(ok.error());
  if (request.category_id && request.category_id->empty()) request.category_id.reset();
  return request;
}

SortPlan apply_list_sort_plan(bool grouped, const std::optional<std::string>& sort_by,
                              const std::optional<std::string>& sort_type, std::vector<SortTerm>& terms) {
  SortPlan plan;
  if (!sort_by) return plan;
  const std::string_view key = *sort_by;
  PlanTerms t{grouped, sort_direction_of(sort_type ? std::string_view(*sort_type) : std::string_view()), terms};
  // A group stands by its highest value when descending and its lowest when ascending: with prices
  // 10 and 30 it sorts by 30 or by 10.
  const std::string_view fn = t.direction == "DESC" ? "max" : "min";
  auto aggregate = [&](std::string name, std::string_view sql) {
    if (grouped) plan.aggregates.push_back({std::move(name), std::string(sql)});
  };

  if (key == "price" || key == "priceCost" || key == "priceRent" || key == "noSold") {
    // Sold counts are summed in both directions, so variants with 3 and 4 sold make 7. The
    // expression is copied into the aggregate before the term takes it by move.
    std::string expression = key == "noSold" ? t.over("SUM", key) : t.over(fn, key);
    aggregate(std::string(key), expression);
    t.add(std::move(expression));
    t.latest_change_first();
    t.time_tie_breaks();
  } else if (key == "skuCode" || key == "textSearch") {
    aggregate(std::string(key) + "_extra", t.over(fn, key));
    t.add(t.over(fn, key));
    t.time_tie_breaks();
    t.latest_change_first();
  } else if (key == "updatedAt" || key == "lastUpdatedAt") {
    aggregate(std::string(key) + "_extra", t.over(fn, key));
    t.add(t.over(fn, key));
    // For `updatedAt` over rows the main term is already this column, so repeating it would decide
    // nothing.
    if (grouped || key == "lastUpdatedAt") t.add(t.over("MAX", "updatedAt"));
    t.add(t.over("MAX", "createdAt"));
  } else if (key == "createdAt") {
    if (t.direction == "ASC") aggregate("minCreatedAt", "MIN(\"createdAt\")");
    t.add(t.over(t.direction == "DESC" ? "MAX" : "MIN", "createdAt"));
  } else if (key == "noInventory") {
    // The rank does the sorting while `noInventory` carries the plain sum: a group whose one base
    // row keeps 5 has 100005 and 5.
    aggregate("valueInventory", kGroupStockRank);
    aggregate("noInventory", kGroupKeptStock);
    t.add(std::string(grouped ? kGroupStockRank : kRowStockRank));
    t.latest_change_first();
    t.time_tie_breaks();
    plan.computed.push_back(ComputedEntry::ValueInventory);
  } else if (key == "moneyInventory") {
    aggregate("enableInventory", kGroupKeepsStock);
    aggregate("moneyInventory", kGroupStockMoney);
    // Fixed as DESC so that stock-keeping entries stay ahead of the others in either direction;
    // only then does the money decide.
    t.add_fixed(grouped ? std::string(kGroupKeepsStock) : quote_identifier("enableInventory"), "DESC");
    t.add(std::string(grouped ? kGroupStockMoney : kRowStockMoney));
    t.latest_change_first();
    t.time_tie_breaks();
    // A group already gets this figure as an aggregate above, so it is computed just for rows.
    if (!grouped) plan.computed.push_back(ComputedEntry::MoneyInventory);
  }
  return plan;
}

std::string_view computed_entry_key(ComputedEntry entry) {
  return entry == ComputedEntry::ValueInventory ? "valueInventory" : "moneyInventory";
}

Json computed_entry_value(ComputedEntry entry, const Json& row) {
  const double stock = number_field(row, "noInventory");
  if (entry == ComputedEntry::MoneyInventory) return make_json_number(stock * number_field(row, "priceCost"));
  // Follows kRowStockRank: kept stock of 7 gives 100007, kept stock of zero gives 0.
  if (truthy_field(row, "enableInventory")) return make_json_number(stock == 0 ? 0 : stock + 100000);
  return make_json_number(truthy_field(row, "outOfStock") ? 1 : 1000);
}

}  // namespace mirel
