/*
 * Turns a warehouse list request into one page of product rows with their stock figures. The
 * reader checks the page, range, products and sort words into a StockProductListInput, and the
 * operation takes that struct as already checked, since both sort words go into the SQL as text.
 * Chosen products are first widened to the unit-0 rows of their classifies, then one statement
 * computes and sorts the four figures. The descriptive product fields are looked up afterwards for
 * the rows of that page only, and page 0 adds the totals.
 */
#include "modules/report/stock_product_list.hpp"

#include <array>
#include <fmt/format.h>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/stock_movements.hpp"
#include "store/record_query.hpp"
#include "store/sql_conditions.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kStockListPageSize = 20;
// These words are also the column aliases in stock_list_sql, whose ORDER BY quotes the chosen one,
// so a word and its alias must change together.
constexpr std::array<const char*, 4> kStockSortKeys{"initial_stock", "total_import", "total_export", "final_stock"};
constexpr std::array<const char*, 2> kStockSortTypes{"ASC", "DESC"};

// The fixed word the parameter names exactly, or "validate".
template <std::size_t N>
Result<const char*> read_fixed_word(const QueryParams& query, const std::string& name,
                                    const std::array<const char*, N>& words) {
  // Returns the pointer from the fixed table, not the request's text, so the result outlives the
  // query. Missing, empty and differently cased texts such as "asc" all fail.
  const std::string* text = query.get(name);
  if (text != nullptr)
    for (const char* word : words)
      if (*text == word) return word;
  return fail_validate();
}

// The rows whose unitId reads as 0 (read_json_f64: null, a list, an object
// and a text that does not read are 0 too, NaN is not); a missing key drops
// its row.
std::vector<Json> select_unit_zero_rows(std::vector<Json> rows) {
  std::vector<Json> base;
  // unit_id points into the row, so it is read before the row is moved out.
  for (Json& row : rows)
    if (const Json* unit_id = member_of(row, "unitId"); unit_id != nullptr && read_json_f64(*unit_id) == 0)
      base.push_back(std::move(row));
  return base;
}

// Every key of the row's product set on the row, in the product's order.
void merge_product_fields(std::vector<Json>& rows, const Json& products) {
  for (Json& row : rows) {
    const Json* id = member_of(row, "productId");
    // get_ref throws on a value that is not a string, so such a row is left with its figures
    // alone.
    if (id == nullptr || !id->is_string()) continue;
    const Json* product = member_of(products, id->get_ref<const std::string&>());
    if (product == nullptr) continue;
    // The product's own productId is written too, over the value `id` points to; `id` is not read
    // after the lookup.
    for (const auto& [key, value] : product->items()) row[key] = value;
  }
}

// The stock line of a product before (or up to) a cut-off: the latest by
// createdAt, ties to the greater warehouseId with an empty one first.
std::string stock_at_sql(const char* comparison) {
  // Each use adds one placeholder for the cut-off. With lines at 09:00 (stock 5) and 10:00 (stock
  // 8) and a cut-off of 10:00, "<" gives 5 and "<=" gives 8; no earlier line gives 0.
  return std::string("COALESCE((SELECT w2.\"noInventory\" FROM \"WareHouseLines\" w2 WHERE w2.\"productId\" = "
                     "p.\"productId\" AND w2.\"shopId\" = p.\"shopId\" AND w2.\"createdAt\" ") +
         comparison + " ? ORDER BY w2.\"createdAt\" DESC, w2.\"warehouseId\" DESC NULLS FIRST LIMIT 1), 0)";
}

// The unit-0 products that have stock lines, with their stock before and at
// the end of the range and their moves within it (the range's lines summed
// once, on (shopId, createdAt)). Equal sort figures order the products by
// productId in the same direction.
std::string stock_list_sql(const StockProductListInput& input, std::string_view product_condition) {
  // The LEFT JOIN keeps products that did not move in the range, with 0 in and out. BETWEEN
  // includes both ends, so a line exactly at the start counts as a move but not in initial_stock.
  // The placeholders inside product_condition come last, and the caller's parameter order relies
  // on that.
  return fmt::format(
      R"(SELECT p."productId" AS "productId", {} AS "initial_stock", {} AS "final_stock",)"
      R"( COALESCE(m."imported", 0) AS "total_import", COALESCE(m."exported", 0) AS "total_export")"
      R"( FROM "Products" p LEFT JOIN (SELECT w."productId" AS "productId",)"
      R"( SUM(CASE WHEN w."type" = 1 THEN w."quantity" ELSE 0 END) AS "imported",)"
      R"( SUM(CASE WHEN w."type" = 0 THEN w."quantity" ELSE 0 END) AS "exported")"
      R"( FROM "WareHouseLines" w WHERE w."shopId" = ? AND w."createdAt" BETWEEN ? AND ? GROUP BY w."productId") m)"
      R"( ON m."productId" = p."productId" WHERE p."shopId" = ? AND {})"
      R"( AND EXISTS (SELECT 1 FROM "WareHouseLines" w3 WHERE w3."shopId" = p."shopId" AND w3."productId" = p."productId"))"
      R"( ORDER BY "{}" {}, p."productId" {} LIMIT {} OFFSET {})",
      stock_at_sql("<"), stock_at_sql("<="), product_condition, input.sort_by, input.sort_type, input.sort_type,
      kStockListPageSize, saturating_page_offset(input.page_index, kStockListPageSize));
}

}  // namespace

Result<StockProductListInput> read_stock_product_list_query(const QueryParams& query) {
  StockProductListInput input;
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  input.page_index = *page;
  // The range and products go through the reader of the totals route, so both routes accept the
  // same values.
  auto totals = read_stock_totals_query(query);
  if (!totals) return std::unexpected(std::move(totals.error()));
  input.start = std::move(totals->start);
  input.end = std::move(totals->end);
  input.product_ids = std::move(totals->product_ids);
  auto sort_by = read_fixed_word(query, "sortBy", kStockSortKeys);
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  auto sort_type = read_fixed_word(query, "sortType", kStockSortTypes);
  if (!sort_type) return std::unexpected(std::move(sort_type.error()));
  input.sort_by = *sort_by;
  input.sort_type = *sort_type;
  return input;
}

Result<Json> list_stock_products(DbConn& conn, const Session& session, const StockProductListInput& input) {
  const std::vector<FieldName> key_columns{"productId", "classifyId", "unitId"};
  auto chosen = load_products_by_ids(conn, session.shopId, "productId", input.product_ids, key_columns);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  // Replaces each chosen product by its whole classify: a chosen product with unitId 3 leads to
  // the unitId 0 row of the same classify, and that row is the one listed.
  auto unit_rows =
      load_products_by_ids(conn, session.shopId, "classifyId", collect_field_values(*chosen, "classifyId"), key_columns);
  if (!unit_rows) return std::unexpected(std::move(unit_rows.error()));
  const std::vector<Json> base = select_unit_zero_rows(std::move(*unit_rows));
  const std::vector<Json> base_product_ids = collect_field_values(base, "productId");

  // The order follows the placeholders in stock_list_sql: start and end for the two stock
  // subqueries, then shop, start and end for the joined sums, then the shop of the outer WHERE.
  // The product ids are appended after these six.
  std::vector<SqlValue> params{input.start, input.end, session.shopId, input.start, input.end, session.shopId};
  std::string product_condition = "p.\"unitId\" = 0";
  // The placeholders and the bound ids come from the same list, so their counts agree. These ids
  // already passed the unit-0 filter, so the condition need not repeat it.
  if (!base_product_ids.empty()) {
    product_condition = "p.\"productId\" IN (" + make_sql_placeholders(base_product_ids.size()) + ")";
    for (const Json& id : base_product_ids) params.push_back(json_to_sql_value(id));
  }
  auto rows = query_json_rows(conn, stock_list_sql(input, product_condition), params);
  if (!rows) return std::unexpected(std::move(rows.error()));

  auto products = load_products_by_ids(conn, session.shopId, "productId", collect_field_values(*rows, "productId"),
                                       std::vector<FieldName>{"productId", "productName", "classifyId",
                                                              "ratioToBaseUnit", "unit", "properties"});
  if (!products) return std::unexpected(std::move(products.error()));
  merge_product_fields(*rows, index_rows_by_key(std::move(*products), "productId"));

  Json statistic;
  Json count_total;
  // The totals take the classifies of `base`, not of the page's rows, so they cover the whole
  // selection. On later pages both values stay null and the queries are saved.
  if (input.page_index == 0) {
    auto totals = build_stock_movement_totals(conn, session.shopId, input.start, input.end,
                                              collect_field_values(base, "classifyId"));
    if (!totals) return std::unexpected(std::move(totals.error()));
    statistic = std::move(*totals);
    // Must be read before `statistic` is moved into the payload.
    count_total = field_or_null(statistic, "totalProducts");
  }
  return Json{{"products", std::move(*rows)}, {"countTotal", std::move(count_total)}, {"statistic", std::move(statistic)}};
}

}  // namespace mirel
