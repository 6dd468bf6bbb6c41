/*
 * Turns a shop's warehouse lines into one set of totals for a time range: stock and value at the
 * start, what came in and went out, and stock and value at the end. The request's parameters are
 * checked first, without the database; the chosen products are then mapped to classify ids, which
 * narrow the later statements. Two snapshots and one grouped sum fill the answer. These are
 * separate reads with no transaction opened here, so the figures agree with each other only if no
 * line is written between them.
 */
#include "modules/report/stock_movements.hpp"

#include <utility>

#include "base/json_text.hpp"
#include "modules/report/query_kit.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The value when it reads as a number other than 0 (NaN too), as stored;
// else the integer 0, which also stands for the empty sum of no lines.
Json number_value_or_zero(const Json& row, std::string_view key) {
  const Json& value = field_or_null(row, key);
  return number_field(row, key) != 0 ? value : Json(0);
}

// Each classify's latest line before (or up to) the cut-off, ranked in one
// statement: its stock in base units and its value at average cost, summed,
// and the classifies counted. A missing factor leaves the stock empty and
// makes the value 0.
std::string stock_snapshot_sql(std::string_view comparison, std::string_view classify_condition) {
  // A line with noInventory 5, ratioToBaseUnit 12 and averagePriceCost 1000 gives inventory 60 and
  // money 5000: the cost multiplies noInventory itself, not the base units.
  std::string sql =
      "WITH \"R\" AS (SELECT \"classifyId\", \"noInventory\" * \"ratioToBaseUnit\" AS \"inventory\", "
      "COALESCE(\"noInventory\", 0) * COALESCE(\"averagePriceCost\", 0) AS \"money\", "
      "ROW_NUMBER() OVER (PARTITION BY \"classifyId\" ORDER BY \"createdAt\" DESC) AS \"rn\" "
      "FROM \"WareHouseLines\" WHERE \"shopId\" = ? AND \"createdAt\" ";
  // The comparison and the condition are spliced in as SQL text, so they must come from code,
  // never from the request; values go through the placeholders.
  sql += comparison;
  sql += " ?";
  sql += classify_condition;
  // Without GROUP BY this gives one row even when no line matches: null sums and a count of 0.
  // COUNT skips a null classifyId, though that partition's latest line still enters the sums.
  sql += ") SELECT SUM(\"inventory\") AS \"inv\", SUM(\"money\") AS \"money\", COUNT(\"classifyId\") AS \"total\" "
         "FROM \"R\" WHERE \"rn\" = 1";
  return sql;
}

Result<Json> stock_snapshot(DbConn& conn, std::string_view shop_id, std::string_view comparison,
                            const std::string& cut_off, const std::string& classify_condition,
                            const std::vector<SqlValue>& classify_params) {
  // The order must follow the placeholders in the text: shop, cut-off, then the classify
  // condition's own values.
  std::vector<SqlValue> params{std::string(shop_id), cut_off};
  params.insert(params.end(), classify_params.begin(), classify_params.end());
  return query_json_first_row(conn, stock_snapshot_sql(comparison, classify_condition), params);
}

}  // namespace

Result<std::string> read_time_value_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (text == nullptr || text->empty()) return fail_validate();
  auto time = normalize_time_value(Json(*text));
  if (!time) return fail_validate();
  return std::move(*time);
}

Result<std::vector<Json>> read_product_ids_param(const QueryParams& query) {
  const std::string* text = query.get("productIds");
  if (text == nullptr || text->empty()) return fail_validate();
  auto ids = parse_json_text(*text);
  // A JSON null and an empty array both mean no chosen products; a missing parameter, broken JSON,
  // or another kind such as 5 or {} fails.
  if (!ids || !(ids->is_null() || ids->is_array())) return fail_validate();
  if (ids->is_null()) return std::vector<Json>{};
  return std::vector<Json>(std::make_move_iterator(ids->begin()), std::make_move_iterator(ids->end()));
}

Result<std::vector<Json>> load_classify_ids_of_products(DbConn& conn, std::string_view shop_id,
                                                        const std::vector<Json>& product_ids) {
  WhereBuilder where;
  where_eq_text(where, "\"shopId\"", shop_id);
  where_in_values(where, "\"productId\"", product_ids);
  auto rows = query_json_rows(conn, "SELECT DISTINCT \"classifyId\" FROM \"Products\"" + render_where(where.clauses),
                                where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return collect_field_values(*rows, "classifyId");
}

Result<Json> build_stock_movement_totals(DbConn& conn, std::string_view shop_id, const std::string& start,
                                         const std::string& end, const std::vector<Json>& classify_ids) {
  // The condition and its values are built once and shared by both snapshots; an empty list leaves
  // the condition out, so the whole shop is read.
  WhereBuilder of_classifies;
  std::string classify_condition;
  if (!classify_ids.empty()) {
    where_in_values(of_classifies, "\"classifyId\"", classify_ids);
    classify_condition = " AND " + join_clauses_and(of_classifies.clauses);
  }
  // The opening cut-off is strict and the closing one inclusive. With lines at 08:00 (stock 10)
  // and 09:00 (stock 7), a range from 09:00 to 10:00 opens at 10 and closes at 7.
  auto before = stock_snapshot(conn, shop_id, "<", start, classify_condition, of_classifies.params);
  if (!before) return std::unexpected(std::move(before.error()));
  auto until = stock_snapshot(conn, shop_id, "<=", end, classify_condition, of_classifies.params);
  if (!until) return std::unexpected(std::move(until.error()));

  // The import and export fields start at 0 because a type without lines in the range yields no
  // group below. totalProducts comes from the closing snapshot, so it also counts classifies that
  // did not move within the range.
  Json totals{{"importInventory", 0},
              {"importMoney", 0},
              {"exportInventory", 0},
              {"exportMoney", 0},
              {"startInventory", number_value_or_zero(*before, "inv")},
              {"startMoney", number_value_or_zero(*before, "money")},
              {"endInventory", number_value_or_zero(*until, "inv")},
              {"endMoney", number_value_or_zero(*until, "money")},
              {"totalProducts", until->value("total", Json(0))}};

  WhereBuilder where;
  where_eq_text(where, "\"shopId\"", shop_id);
  where_between(where, "\"createdAt\"", start, end);
  if (!classify_ids.empty()) where_in_values(where, "\"classifyId\"", classify_ids);
  auto sums = query_json_rows(conn,
                                "SELECT \"type\", SUM(\"quantity\" * \"ratioToBaseUnit\") AS \"inventory\", "
                                "SUM(\"netAmount\") AS \"money\" FROM \"WareHouseLines\"" +
                                    render_where(where.clauses) + " GROUP BY \"type\"",
                                where.params);
  if (!sums) return std::unexpected(std::move(sums.error()));
  for (const Json& row : *sums) {
    // Only type 1 is goods in; any other value, null included, goes to the export fields. A group
    // whose sum is null replaces the starting 0 with null.
    const bool goods_in = row.value("type", Json()) == Json(1);
    totals[goods_in ? "importInventory" : "exportInventory"] = field_or_null(row, "inventory");
    totals[goods_in ? "importMoney" : "exportMoney"] = field_or_null(row, "money");
  }
  return totals;
}

Result<StockTotalsInput> read_stock_totals_query(const QueryParams& query) {
  StockTotalsInput input;
  auto start = read_time_value_param(query, "startTime");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_time_value_param(query, "endTime");
  if (!end) return std::unexpected(std::move(end.error()));
  auto ids = read_product_ids_param(query);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return StockTotalsInput{std::move(*start), std::move(*end), std::move(*ids)};
}

Result<Json> stock_movement_totals(DbConn& conn, const Session& session, const StockTotalsInput& input) {
  std::vector<Json> classify_ids;
  // Without chosen products the lookup is skipped, and the empty list tells the builder to set no
  // classify condition.
  if (!input.product_ids.empty()) {
    auto found = load_classify_ids_of_products(conn, session.shopId, input.product_ids);
    if (!found) return std::unexpected(std::move(found.error()));
    classify_ids = std::move(*found);
  }
  auto totals = build_stock_movement_totals(conn, session.shopId, input.start, input.end, classify_ids);
  if (!totals) return std::unexpected(std::move(totals.error()));
  return Json{{"statistic", std::move(*totals)}};
}

}  // namespace mirel
