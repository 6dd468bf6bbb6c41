/*
 * Answers two read-only questions about products: a paged list of those with goods owed, and how
 * many fall in each category. The list handler settles its sort terms first, then builds one
 * condition list that both the page query and the count use, so countTotal describes the same
 * matches the pages are cut from. The category handler reads its rows in one query and does the
 * grouping and counting in memory.
 */
#include "modules/product/debt_goods_and_categories.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modules/product/group_unit_key.hpp"
#include "modules/product/list_params.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The sort terms of the goods-debt list, or "validate" for a sortBy that
// names no debt column while sortType is given too.
Result<std::vector<SortTerm>> debt_goods_sort_terms(const QueryParams& query) {
  std::vector<SortTerm> terms;
  const auto sort_by = read_text_param(query, "sortBy");
  const auto sort_type = read_text_param(query, "sortType");
  if (sort_by && sort_type) {
    if (*sort_by != "debtGoodsFromBuyer" && *sort_by != "debtGoodsFromSeller") return fail_code("validate");
    // The name is pasted into the SQL as a quoted identifier, which the check above allows by
    // narrowing it to two fixed names. A new sortable column has to be added to that check as
    // well.
    terms.push_back(sort_term_with_nulls_in_lists("\"" + *sort_by + "\"", sort_direction_of(*sort_type)));
    terms.push_back(sort_term_with_nulls("\"updatedAt\"", "DESC"));
  }
  // Added in both cases as the last term: productId breaks ties between rows with equal values, so
  // rows do not shift between pages.
  terms.push_back(sort_term_with_nulls("\"productId\"", "DESC"));
  return terms;
}

}  // namespace

Result<Json> serve_debt_goods_products(DbConn& conn, const Session& session, const QueryParams& query) {
  auto terms = debt_goods_sort_terms(query);
  if (!terms) return fail(terms.error());
  const std::int64_t page_index = read_page_index(query);
  const std::string* require_count = query.get("requireCount");
  // Page 0 is counted even with requireCount=no; a later page skips the count only for that exact
  // lower-case text.
  const bool count_wanted = page_index == 0 || !require_count || *require_count != "no";

  SqlConditionList conditions = product_base_conditions(session.shopId);
  append_condition(conditions, "\"debtGoodsFromSeller\" > 0 OR \"debtGoodsFromBuyer\" > 0");
  // Unlike the sort column, the text is bound as a parameter, and instr takes "%" and "_"
  // literally.
  if (auto text = read_text_param(query, "textSearch"))
    set_named_condition(conditions, "textSearch", "instr(\"textSearch\", ?) > 0", {SqlValue(std::move(*text))});

  auto rows = query_products_paged(conn, conditions, *terms, kProductPageSize,
                                   saturating_page_offset(page_index, kProductPageSize), product_detail_columns());
  if (!rows) return fail(rows.error());
  // Stays a JSON null when no count is wanted, so the key is still present in the answer.
  Json count_total;
  if (count_wanted) {
    auto count = query_products_scalar(conn, conditions, "COUNT(*)");
    if (!count) return fail(count.error());
    count_total = *count;
  }
  Json out = Json::object();
  out["products"] = Json(std::move(*rows));
  out["countTotal"] = std::move(count_total);
  return out;
}

Result<Json> serve_category_product_counts(DbConn& conn, const Session& session) {
  auto rows =
      select_rows(conn, kProductsTable,
                  StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                                         StoreFilter::Eq("isTopping", false), StoreFilter::Eq("isIngredient", false)},
                             .columns = std::vector<FieldName>{"categories", "groupId", "unitId"}});
  if (!rows) return fail(rows.error());
  Json counts = Json::object();
  std::unordered_set<std::string> seen;
  std::int32_t counted = 0;
  for (const Json& row : *rows) {
    // A group of three variants sold in two units has six rows but two group and unit pairs, so it
    // counts as 2. Later rows of a pair are skipped whole, categories included.
    if (!seen.insert(group_unit_key(row)).second) continue;
    for (const std::string& category : strings_from_json_array(member_of(row, "categories"))) {
      const Json* present = member_of(counts, category);
      const std::int64_t before = present && present->is_number_integer() ? present->get<std::int64_t>() : 0;
      counts[category] = before + 1;
    }
    ++counted;
  }
  // Not the sum of the categories: a product in two categories adds 1 to each of them but only 1
  // here, and a product without categories shows up only here.
  counts["0"] = counted;
  Json out = Json::object();
  out["mapCountProductCategoriesByClassify"] = std::move(counts);
  return out;
}

}  // namespace mirel
