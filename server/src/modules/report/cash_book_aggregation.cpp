/*
 * Sums a shop's cash-book entries per type and category, then shifts money between the type 1 rows
 * of that result so that change retained by a sale no longer counts under its receipt's category.
 * aggregate_cash_book runs the grouping statement and hands its rows to
 * move_kept_excess_of_period, which can also be entered directly with such rows. That step reads
 * the retained sums per category with a second statement over the same shop and period, and
 * applies them to the rows in memory.
 */
#include "modules/report/cash_book_aggregation.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "modules/events/refer_names.hpp"
#include "modules/report/query_kit.hpp"
#include "store/leaf_indexes.hpp"
#include "text/sql_identifier.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The first row of type 1 (an integer) in the category, or nullptr.
Json* find_receipt_row(std::vector<Json>& rows, const Json& classify_id) {
  // The result points into `rows`, so it holds only until the vector grows.
  for (Json& row : rows) {
    const Json* type = member_of(row, "type");
    // The integer test comes before the conversion, so a text, null or fractional type is passed
    // over instead of being converted.
    if (type == nullptr || !type->is_number_integer() || type->get<std::int64_t>() != 1) continue;
    if (field_or_null(row, "classifyId") == classify_id) return &row;
  }
  return nullptr;
}

void add_to_total(Json& row, double amount) {
  row["totalAmount"] = make_json_number(read_number_or_zero(member_of(row, "totalAmount")) + amount);
}

// Moves the kept excess `kept` (of which `debt_part` settled older debts) out
// of the receipt row and into the built-in categories.
void move_kept_excess(std::vector<Json>& rows, const Json& classify_id, double kept, double debt_part) {
  // Without a receipt row nothing is moved at all; otherwise the built-in categories would gain
  // money that was taken from nowhere.
  Json* receipt = find_receipt_row(rows, classify_id);
  if (receipt == nullptr) return;
  add_to_total(*receipt, -kept);
  // With kept 50000 and debt_part 20000, the receipt's category loses 50000, the borrowed category
  // gains 30000 and the recovered one 20000. The overall total is unchanged as long as debt_part
  // lies between 0 and kept.
  const std::pair<std::string_view, double> moves[] = {{kBorrowedDebtClassifyId, kept - debt_part},
                                                       {kRecoveredDebtClassifyId, debt_part}};
  for (const auto& [id, amount] : moves) {
    // Zero parts stop here, so no empty category row is appended; the negated form also stops a
    // NaN.
    if (!(amount > 0)) continue;
    const Json id_value = std::string(id);
    // Looked up anew for each move, because push_back may reallocate the vector and leave earlier
    // pointers, `receipt` included, dangling.
    Json* row = find_receipt_row(rows, id_value);
    if (row == nullptr) {
      // Starts at 0 so that the addition below serves new and found rows alike; later moves find
      // this row again instead of appending a second one.
      rows.push_back(Json{{"type", 1}, {"classifyId", id_value}, {"totalAmount", 0}});
      row = &rows.back();
    }
    add_to_total(*row, amount);
  }
}

}  // namespace

// A sale without the leaf yields SQL null: as the status it fails the comparison with 'complete'
// and drops the sale, as the debt part it becomes 0 through COALESCE.
std::string retained_change_value_sql(std::string_view key) {
  return fmt::format(R"((SELECT "value" FROM "Attrs" WHERE "tbl" = 'SellOrders' AND "id" = so."orderId" )"
                     R"(AND "col" = 'extraInfo' AND "path" = 'retainedChange.{}'))",
                     key);
}

// The leaves come first, read on their own index (INDEXED BY and CROSS JOIN
// keep that plan whatever the planner guesses without statistics): each
// names its receipt, found by its key, and its order.
std::string kept_excess_sums_sql() {
  const Model& orders = lookup_model("SellOrders");
  const LeafIndex& receipt = lookup_leaf_index("SellOrders", "extraInfo", "retainedChange.cashBookId");
  // SQLite rejects a statement whose INDEXED BY index is missing or unusable, so the index name
  // and the terms on k both come from the same declaration.
  return fmt::format(R"(SELECT cb."classifyId" AS "classifyId", SUM(CAST({} AS REAL)) AS "amount", )"
                     R"(SUM(COALESCE(CAST({} AS REAL), 0)) AS "debtPaymentAmount" FROM "Attrs" k INDEXED BY {} )"
                     R"(CROSS JOIN "CashBooks" cb ON cb."cashBookId" = k."value" AND cb."referFromId" = k."id" )"
                     R"(CROSS JOIN "SellOrders" so ON so."orderId" = k."id" AND so."shopId" = cb."shopId" )"
                     R"(WHERE {} AND cb."shopId" = ? AND cb."time" >= ? AND cb."time" <= ? AND cb."type" = 1 )"
                     R"(AND cb."referFromName" = '{}' AND {} = 'complete' GROUP BY cb."classifyId")",
                     retained_change_value_sql("retainedAmount"), retained_change_value_sql("debtPaymentAmount"),
                     quote_identifier(leaf_index_name(orders, receipt)), leaf_index_terms(orders, receipt, "k"),
                     kReferSellOrder, retained_change_value_sql("status"));
}

// Starts from the receipts and compares each key with the leaf its sale carries. The conditions on
// shop, time, type and status must change together with those of kept_excess_sums_sql for the two
// to agree.
std::string kept_excess_recount_sql() {
  return fmt::format(
      R"(SELECT cb."classifyId" AS "classifyId", SUM(CAST({} AS REAL)) AS "amount", )"
      R"(SUM(COALESCE(CAST({} AS REAL), 0)) AS "debtPaymentAmount" FROM "CashBooks" cb )"
      R"(JOIN "SellOrders" so ON so."shopId" = cb."shopId" AND so."orderId" = cb."referFromId" )"
      R"(WHERE cb."shopId" = ? AND cb."time" >= ? AND cb."time" <= ? AND cb."type" = 1 )"
      R"(AND cb."referFromName" = '{}' AND {} = cb."cashBookId" AND {} = 'complete' GROUP BY cb."classifyId")",
      retained_change_value_sql("retainedAmount"), retained_change_value_sql("debtPaymentAmount"), kReferSellOrder,
      retained_change_value_sql("cashBookId"), retained_change_value_sql("status"));
}

Result<std::vector<Json>> aggregate_cash_book(DbConn& conn, std::string_view shop_id, std::string_view start,
                                              std::string_view end) {
  const std::vector<SqlValue> params = {std::string(shop_id), std::string(start), std::string(end)};
  // Entries with a null classifyId form one group per type, as GROUP BY treats nulls as equal.
  auto rows = query_json_rows(conn,
                              R"(SELECT "type", "classifyId", SUM("amount") AS "totalAmount" FROM "CashBooks" )"
                              R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type", "classifyId")",
                              params);
  if (!rows) return rows;
  return move_kept_excess_of_period(conn, std::move(*rows), shop_id, start, end);
}

Result<std::vector<Json>> move_kept_excess_of_period(DbConn& conn, std::vector<Json> rows, std::string_view shop_id,
                                                     std::string_view start, std::string_view end) {
  const std::vector<SqlValue> params = {std::string(shop_id), std::string(start), std::string(end)};
  // Built once, on the first call: the text holds no request value, those being bound as
  // parameters.
  static const std::string kept_sql = kept_excess_sums_sql();
  auto kept = query_json_rows(conn, kept_sql, params);
  if (!kept) return std::unexpected(std::move(kept.error()));
  for (const Json& row : *kept) {
    const Json* amount = member_of(row, "amount");
    // SUM over nothing but nulls is null, which becomes NaN here and is skipped by the next test
    // along with infinite, zero and negative sums.
    const double w = amount != nullptr && amount->is_number() ? amount->get<double>() : NAN;
    if (!(std::isfinite(w) && w > 0)) continue;
    move_kept_excess(rows, field_or_null(row, "classifyId"), w,
                     read_number_or_zero(member_of(row, "debtPaymentAmount")));
  }
  return rows;
}

}  // namespace mirel
