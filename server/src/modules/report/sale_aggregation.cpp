/*
 * Gathers a shop's sales figures for a period: order sums per status, counts of orders in
 * progress, and cash-book sums per type and category. aggregate_sales runs the steps in that order
 * and returns at the first database error. The cash book is first read line by line from an index
 * and added exactly in memory; if any value or sum does not qualify, that whole attempt is dropped
 * and two grouped statements give the sums instead. The sparse results are then filled with zero
 * entries for the statuses and categories that had no rows.
 */
#include "modules/report/sale_aggregation.hpp"

#include <fmt/format.h>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/day_total_sums.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "modules/report/query_kit.hpp"
#include "schema/model.hpp"
#include "store/exact_sum.hpp"
#include "store/json_rows.hpp"
#include "store/sqlite_sum.hpp"
#include "text/sql_identifier.hpp"
#include "text/values.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

// Holds only the SELECT and FROM parts: aggregate_sales appends the WHERE and GROUP BY. The column
// names given here must match the sum names listed in its DaySumsQuery, since both describe the
// same answer.
constexpr const char* kStatusSumsSql =
    R"(SELECT t."statusOfOrder" AS "statusOfOrder", SUM(t."productAmount") AS "totalProductAmount", )"
    R"(SUM(t."netAmount") AS "totalNetAmount", SUM(t."moneyPay") AS "totalMoneyPay", )"
    R"(SUM(t."transportFee") AS "totalTransportFee", SUM(t."otherFee") AS "totalOtherFee", )"
    R"(SUM(t."moneyRedeem") AS "totalMoneyRedeem", SUM(t."moneyPromotion") AS "totalMoneyPromotion", )"
    R"(SUM(t."moneyDiscount") AS "totalMoneyDiscount", COUNT(t."orderId") AS "totalOrder", )"
    R"(SUM(t."moneyCost") AS "totalMoneyCost" FROM "SellOrders" t)";

// Stands in for a status that no row of the grouped result carries, with the status itself as a
// number.
Json zero_status_entry(int status) {
  Json entry = Json{{"statusOfOrder", status}};
  for (const char* key : {"totalProductAmount", "totalNetAmount", "totalTransportFee", "totalOtherFee",
                          "totalMoneyPromotion", "totalMoneyDiscount", "totalMoneyCost", "totalOrder",
                          "totalMoneyPay"})
    entry[key] = 0;
  return entry;
}

// Matches JSON integers only: a floating 1.0 or the text "1" is not the integer 1.
bool has_integer(const Json& row, std::string_view key, std::int64_t wanted) {
  const Json* value = member_of(row, key);
  return value != nullptr && value->is_number_integer() && value->get<std::int64_t>() == wanted;
}

// A null id is compared like any other, so it is met by a row of that type whose classifyId is
// null.
bool has_category_row(const std::vector<Json>& rows, int type, const Json& id) {
  for (const Json& row : rows)
    if (has_integer(row, "type", type) && field_or_null(row, "classifyId") == id) return true;
  return false;
}

Json lay_out_cash_book(const std::vector<Json>& rows) {
  Json data = Json::object();
  for (const Json& row : rows) {
    const std::string type = json_value_text(field_or_null(row, "type"));
    // Indexing a type not seen before creates a null member, which the next line turns into an
    // object. A row of type 1, category "a" and amount 50 lands as {"1": {"a": 50}}; if two rows
    // share both texts, the later amount replaces the earlier.
    Json& by_category = data[type];
    if (!by_category.is_object()) by_category = Json::object();
    by_category[json_value_text(field_or_null(row, "classifyId"))] = field_or_null(row, "totalAmount");
  }
  return data;
}

// The two fallback statements take the same three values in the same order as the index read:
// shop, start, end. One parameter list therefore serves all three.
constexpr const char* kCashTypeSumsSql =
    R"(SELECT "type", SUM("amount") AS "sum" FROM "CashBooks" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type")";
constexpr const char* kCashCategorySumsSql =
    R"(SELECT "type", "classifyId", SUM("amount") AS "totalAmount" FROM "CashBooks" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type", "classifyId")";

// The exact read of cash_book_period_sums; std::nullopt when a value or a sum
// does not qualify.
Result<std::optional<CashBookSums>> cash_book_sums_from_index(DbConn& conn, const std::vector<SqlValue>& period) {
  // Built once, on the first call, and kept for the life of the process. The index is found by its
  // exact field list and order; with INDEXED BY, SQLite refuses the statement when it cannot use
  // that index, rather than choosing another plan.
  static const std::string sql = [] {
    const Model& books = lookup_model("CashBooks");
    for (const Index& index : books.indexes)
      if (index.fields == std::vector<std::string>{"shopId", "time", "type", "classifyId", "amount"})
        return fmt::format(R"(SELECT "type", "classifyId", "amount" FROM "CashBooks" INDEXED BY {} )"
                           R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ?)",
                           quote_identifier(index_name(books, index)));
    return std::string();
  }();
  // A model that declares no such index leads to the grouped statements, not to an error.
  if (sql.empty()) return std::nullopt;
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(period);
  // Keys in SQLite's GROUP BY order: the type, then the category with null
  // first and texts by their bytes.
  using CategoryKey = std::pair<std::int64_t, std::optional<std::string>>;
  std::map<std::int64_t, ExactSum> types;
  std::map<CategoryKey, ExactSum> categories;
  // Each line adds its amount to two sums, its type's and its category's. Answering false gives up
  // the exact read as a whole, so sums filled halfway are never returned.
  auto taken = take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_INTEGER) return false;
    const int category_type = row.column_type(1);
    if (category_type != SQLITE_TEXT && category_type != SQLITE_NULL) return false;
    // The amount is read once into its own exact sum and then added to both totals with a factor
    // of 1.
    ExactSum amount;
    if (!add_exact_amount(row, 2, amount)) return false;
    const std::int64_t type = row.int64(0);
    types[type].add_scaled(amount, 1);
    // The text is copied into the key because SQLite's column text lasts only until the statement
    // steps on. A line without a category uses nullopt, which sorts before every text, as null
    // does in SQLite.
    categories[{type, category_type == SQLITE_TEXT ? std::optional<std::string>(row.text_view(1)) : std::nullopt}]
        .add_scaled(amount, 1);
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return std::nullopt;
  CashBookSums out;
  for (const auto& [type, sum] : types) {
    // One uncertain sum discards the finished ones too, so both lists always come from the same
    // way of adding.
    std::optional<Json> cell = exact_sum_cell(sum);
    if (!cell) return std::nullopt;
    out.per_type.push_back(Json{{"type", type}, {"sum", std::move(*cell)}});
  }
  for (const auto& [key, sum] : categories) {
    std::optional<Json> cell = exact_sum_cell(sum);
    if (!cell) return std::nullopt;
    out.per_category.push_back(
        Json{{"type", key.first}, {"classifyId", key.second ? Json(*key.second) : Json()}, {"totalAmount", std::move(*cell)}});
  }
  return out;
}

}  // namespace

Result<CashBookSums> cash_book_period_sums(DbConn& conn, std::string_view shop_id, std::string_view start,
                                           std::string_view end) {
  const std::vector<SqlValue> period = {std::string(shop_id), std::string(start), std::string(end)};
  auto exact = cash_book_sums_from_index(conn, period);
  // Three outcomes are told apart: an error is passed on, a value is the answer, and an empty
  // optional means the grouped statements have to run.
  if (!exact) return std::unexpected(std::move(exact.error()));
  if (*exact) return std::move(**exact);
  CashBookSums out;
  auto per_type = query_json_rows(conn, kCashTypeSumsSql, period);
  if (!per_type) return std::unexpected(std::move(per_type.error()));
  out.per_type = std::move(*per_type);
  auto per_category = query_json_rows(conn, kCashCategorySumsSql, period);
  if (!per_category) return std::unexpected(std::move(per_category.error()));
  out.per_category = std::move(*per_category);
  return out;
}

// Gives the caller all eight keys whatever the query found. With rows for statuses 2 and 9, "2"
// holds its row, the other seven hold zero entries, and status 9 is dropped.
Json status_totals_by_status(const std::vector<Json>& rows, Json (*zero_entry)(int)) {
  Json totals = Json::object();
  for (int status = 1; status <= 8; ++status) {
    const Json* found = nullptr;
    for (const Json& row : rows)
      if (has_integer(row, "statusOfOrder", status)) {
        found = &row;
        break;
      }
    totals[std::to_string(status)] = found != nullptr ? *found : zero_entry(status);
  }
  return totals;
}

std::vector<Json> collect_classify_ids(const Json& shop, std::string_view list_name) {
  std::vector<Json> ids;
  const Json* list = member_of(shop, list_name);
  if (list == nullptr || !list->is_array()) return ids;
  // An element without a usable id still adds a null, which aggregate_sales then treats as a
  // category of its own.
  for (const Json& item : *list) ids.push_back(item.is_object() ? field_or_null(item, "id") : Json());
  return ids;
}

Result<SaleAggregation> aggregate_sales(DbConn& conn, std::string_view shop_id, const Json& shop,
                                        std::string_view start, std::string_view end, std::string_view time_type) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", shop_id);
  // The column is picked from two fixed texts, so time_type itself does not enter the SQL. The
  // same test chooses 1u or 0u in the query description below, and the two choices must agree, or
  // the description and the statement would speak of different times.
  where_between(where, time_type == "changeStatusTime" ? R"(t."changeStatusTime")" : R"(t."time")", start, end);
  using Of = DaySum::Of;
  const DaySumsQuery kept{&sale_day_totals(),
                          time_type == "changeStatusTime" ? 1u : 0u,
                          shop_id,
                          start,
                          end,
                          "statusOfOrder",
                          {{"totalProductAmount", Of::Amount, "productAmount"},
                           {"totalNetAmount", Of::Amount, "netAmount"},
                           {"totalMoneyPay", Of::Amount, "moneyPay"},
                           {"totalTransportFee", Of::Amount, "transportFee"},
                           {"totalOtherFee", Of::Amount, "otherFee"},
                           {"totalMoneyRedeem", Of::Amount, "moneyRedeem"},
                           {"totalMoneyPromotion", Of::Amount, "moneyPromotion"},
                           {"totalMoneyDiscount", Of::Amount, "moneyDiscount"},
                           {"totalOrder", Of::Counted, "orderId"},
                           {"totalMoneyCost", Of::Amount, "moneyCost"}}};
  // Receives the same question in two forms, the description and the full statement with its
  // values. A sum added to one has to be added to the other under the same name.
  auto status_sums = day_total_sums(
      conn, kept, std::string(kStatusSumsSql) + render_where(where.clauses) + R"( GROUP BY t."statusOfOrder")",
      where.params);
  if (!status_sums) return std::unexpected(std::move(status_sums.error()));
  SaleAggregation out;
  out.statusTotals = status_totals_by_status(*status_sums, zero_status_entry);

  // The orders in progress whatever their time, on the index of those orders
  // alone (dashboard_indexes.hpp), in the GROUP BY order.
  static const std::string processing_sql =
      fmt::format(R"(SELECT "kindOfOrder", "statusOfOrder", COUNT("orderId") AS "count" FROM "SellOrders" )"
                  R"(INDEXED BY "{}" WHERE "shopId" = ? AND {} GROUP BY "kindOfOrder", "statusOfOrder")",
                  kOrdersInProgressIndexName, kOrdersInProgressCondition);
  // Only the shop is bound, as the condition on the statuses is part of the text and the period
  // does not apply to these counts.
  auto processing = query_json_rows(conn, processing_sql, {std::string(shop_id)});
  if (!processing) return std::unexpected(std::move(processing.error()));
  out.processingCounter = Json::array();
  for (Json& row : *processing) out.processingCounter.push_back(std::move(row));

  auto sums = cash_book_period_sums(conn, shop_id, start, end);
  if (!sums) return std::unexpected(std::move(sums.error()));
  // Taken before move_kept_excess_of_period is called, so the type sums are those read from the
  // cash book, while cashbookData is built from the rows that call gives back.
  out.cashbookTypeSums = std::move(sums->per_type);
  auto cash = move_kept_excess_of_period(conn, std::move(sums->per_category), shop_id, start, end);
  if (!cash) return std::unexpected(std::move(cash.error()));
  // Type 1 goes with the income list and type 2 with the fee list. If the shop defines "a" and "b"
  // and only "a" has a row, "b" gets one with 0. Each added row is seen by the next test, so an id
  // listed twice is added once. This has to come before the layout, which only shows categories
  // that have a row.
  for (const auto& [type, list] : {std::pair{1, "incomeClassifies"}, std::pair{2, "feeClassifies"}})
    for (const Json& id : collect_classify_ids(shop, list))
      if (!has_category_row(*cash, type, id)) cash->push_back(Json{{"type", type}, {"classifyId", id}, {"totalAmount", 0}});
  out.cashbookData = lay_out_cash_book(*cash);
  return out;
}

}  // namespace mirel
