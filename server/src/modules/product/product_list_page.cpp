#include "modules/product/product_list_page.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/product/list_filter.hpp"
#include "modules/product/list_indexes.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// A tab that narrows the list to the rows whose column holds one value.
struct ColumnValueTab {
  std::string_view sort_by;
  std::string_view column;
  int value;
  bool as_boolean;
};

constexpr ColumnValueTab kColumnValueTabs[] = {
    {"isSingle", "type", 1, false},
    {"isComplex", "type", 2, false},
    {"isCombo", "type", 4, false},
    {"noPriceCost", "priceCost", 0, false},
    {"enableInventory", "enableInventory", 1, true},
    {"disableInventory", "enableInventory", 0, true},
    {"isTopping", "isTopping", 1, true},
};

// Pairs whose latest change is the most recent first.
SortTerm recent_update_sort_term() { return SortTerm{"MAX(\"updatedAt\") DESC NULLS FIRST", {}}; }

// The condition and the order term of a `sortBy`; a value that names no
// tab adds neither.
void apply_sort_tab(std::string_view sort_by, std::string_view direction, SqlConditionList& conditions,
                    std::vector<SortTerm>& terms) {
  for (std::string_view column : {"price", "updatedAt", "priceCost", "priceRent", "lastUpdatedAt"}) {
    if (sort_by != column) continue;
    std::string extreme = direction == "DESC" ? "max(" : "min(";
    terms.push_back(sort_term_with_nulls_in_lists(extreme + quote_identifier(column) + ")", direction));
    return;
  }
  for (std::string_view column : {"noSold", "noInventory"}) {
    if (sort_by != column) continue;
    terms.push_back(sort_term_with_nulls_in_lists("sum(" + quote_identifier(column) + ")", direction));
    return;
  }
  if (sort_by == "moneyInventory") {
    terms.push_back(sort_term_with_nulls_in_lists("sum(\"noInventory\"*\"priceCost\")", direction));
    return;
  }
  if (sort_by == "promotion") {
    set_named_condition(conditions, "pricePromotion", "\"pricePromotion\" IS NOT NULL", {});
    terms.push_back(SortTerm{"MIN(\"pricePromotion\") ASC NULLS LAST", {}});
    return;
  }
  if (sort_by == "stocking") {
    append_condition(conditions, std::string(kInStockCondition));
  } else if (sort_by == "outOfStock") {
    append_condition(conditions, std::string(kNotInStockCondition));
  } else if (sort_by == "arriving") {
    set_named_condition(conditions, "noArriving", "\"noArriving\" > 0", {});
  } else {
    const auto* tab = std::ranges::find(kColumnValueTabs, sort_by, &ColumnValueTab::sort_by);
    if (tab == std::ranges::end(kColumnValueTabs)) return;
    add_equals_condition(conditions, tab->column, tab->as_boolean ? Json(tab->value != 0) : Json(tab->value));
  }
  terms.push_back(recent_update_sort_term());
}

// The group and unit of a row as the page query writes them:
// "groupId|unitId", an absent or null unit as nothing.
std::string row_pair_key(const Json& row) {
  const Json* unit = member_of(row, "unitId");
  return text_member(row, "groupId") + "|" +
         (unit && !unit->is_null() ? json_text_whole_as_integer(unit) : std::string());
}

// The pair keys of the page, in the page's order.
Result<std::vector<std::string>> page_pair_keys(DbConn& conn, const SqlConditionList& conditions,
                                                const std::vector<SortTerm>& terms, std::int64_t offset) {
  SqlText where = render_where_clause(conditions);
  SqlText order = render_order_by(terms);
  std::string sql = "SELECT \"groupId\" || '|' || COALESCE(\"unitId\", '') FROM \"Products\"" + where.sql +
                    " GROUP BY \"groupId\", \"unitId\"" + order.sql + render_limit_offset(kProductPageSize, offset);
  where.params.insert(where.params.end(), std::make_move_iterator(order.params.begin()),
                      std::make_move_iterator(order.params.end()));
  return query_string_column(conn, sql, where.params);
}

// One entry per key that still has an active row: the pair's first row in
// the store's order, with every row of the pair when it has classifies.
Result<Json> entries_of_pairs(DbConn& conn, const std::vector<std::string>& keys) {
  Json entries = Json::array();
  if (keys.empty()) return entries;
  std::unordered_map<std::string, std::size_t> position;
  std::vector<Json> group_ids;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    position.emplace(keys[i], i);
    group_ids.emplace_back(keys[i].substr(0, keys[i].find('|')));
  }
  // Every active row of those groups: the pair's variants are shown whole,
  // whatever the page's conditions left out.
  auto rows = select_rows(conn, kProductsTable,
                          StoreQuery{.filters = {StoreFilter::In("groupId", std::move(group_ids)),
                                                 StoreFilter::Eq("active", true)},
                                     .columns = product_list_entry_columns()});
  if (!rows) return fail(rows.error());
  std::vector<std::vector<std::size_t>> rows_of_pair(keys.size());
  for (std::size_t i = 0; i < rows->size(); ++i) {
    auto at = position.find(row_pair_key((*rows)[i]));
    if (at != position.end()) rows_of_pair[at->second].push_back(i);
  }
  // Each row belongs to one pair: it moves into its entry or its pair's
  // variants, and only a first row that is also a variant is copied.
  for (const auto& pair_rows : rows_of_pair) {
    if (pair_rows.empty()) continue;
    Json& first = (*rows)[pair_rows.front()];
    const bool with_variants = has_several_items(first, "classifies");
    Json entry = with_variants ? first : std::move(first);
    Json variants = Json::array();
    if (with_variants)
      for (std::size_t i : pair_rows) variants.push_back(std::move((*rows)[i]));
    entry["arrayInfoClassifies"] = std::move(variants);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Result<Json> serve_product_list(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* sort_type = query.get("sortType");
  const std::string_view direction = sort_direction_of(sort_type ? std::string_view(*sort_type) : std::string_view());
  SqlConditionList conditions = product_base_conditions(session.shopId);
  // Written as the page index holds them, so that the page can read it.
  set_named_condition(conditions, "isTopping", kNotToppingSql, {});
  set_named_condition(conditions, "isIngredient", kNotIngredientSql, {});
  if (auto category = read_text_param(query, "categoryId")) add_category_condition(conditions, std::move(*category));
  // Matched as it arrives: the stored text is folded, so capitals or
  // accents find nothing.
  if (auto text = read_text_param(query, "textSearch"))
    set_named_condition(conditions, "textSearch", "instr(\"textSearch\", ?) > 0", {std::move(*text)});
  std::vector<SortTerm> terms;
  if (auto sort_by = read_text_param(query, "sortBy")) apply_sort_tab(*sort_by, direction, conditions, terms);

  auto keys = page_pair_keys(conn, conditions, terms, product_page_offset(query));
  if (!keys) return fail(keys.error());
  auto entries = entries_of_pairs(conn, *keys);
  if (!entries) return fail(entries.error());
  Json out = Json::object();
  out["products"] = std::move(*entries);
  return out;
}

}  // namespace mirel
