/*
 * Answers the dashboard and screen counters in two ways: by running aggregate statements over a
 * table, or by reading counter columns off the shop's own row. The readers turn query parameters
 * into a ReportRange or CashBookCountInput first, and the count functions take those as already
 * checked. Every read is bound to session.shopId, and the first one that fails ends the call with
 * its error, so a partial payload is not given. A grouped statement returns no row for a type
 * without entries, which is why two of the counts pass their rows through add_missing_types before
 * building the payload.
 */
#include "modules/report/counts.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "http/query_readers.hpp"
#include "modules/report/query_kit.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// True when some row's `type` reads as the integer t (a float cut toward zero).
bool has_type_row(const std::vector<Json>& rows, std::int64_t t) {
  for (const Json& row : rows) {
    auto it = row.find("type");
    // GROUP BY makes a group of null types too; such a row is skipped here, since get on a value
    // that is no number would throw.
    if (it == row.end() || !it->is_number()) continue;
    // A float is cut before comparing, so a row of type 1.5 stands for type 1 and no zero row for
    // 1 is added beside it.
    if (it->is_number_float() ? saturating_trunc_to_i64(it->get<double>()) == t : it->get<std::int64_t>() == t)
      return true;
  }
  return false;
}

// Appends a zero row {type: t, <sum>: 0, <count>: 0} for each missing type.
void add_missing_types(std::vector<Json>& rows, std::initializer_list<std::int64_t> types, const char* sum_key,
                       const char* count_key) {
  // New rows go behind those the statement gave, in the order of the list: rows holding only type
  // 2, asked for {1, 2}, end as 2, 1.
  for (std::int64_t t : types)
    if (!has_type_row(rows, t)) rows.push_back(Json{{"type", t}, {sum_key, 0}, {count_key, 0}});
}

// One counter column of the shop's row and the status it is answered under. The status is Json
// because the repair codes are text ("05") and the sell-order codes are integers (5).
struct CounterEntry {
  Json status;
  const char* counter;
};

}  // namespace

Result<ReportRange> read_report_range(const QueryParams& query) {
  auto start = read_time_text_param(query, "startTime");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_time_text_param(query, "endTime");
  if (!end) return std::unexpected(std::move(end.error()));
  // The two ends are not compared with each other: a start after the end passes, matches no row,
  // and leaves warehouse_money with its zero rows only.
  return ReportRange{std::move(*start), std::move(*end)};
}

Result<Json> count_goods_debts(DbConn& conn, const Session& session) {
  // Both sums share the shop and isLatest conditions and differ only in the sign filter; a balance
  // of exactly 0 falls in neither.
  auto latest_debts = [&](StoreFilter sign) {
    return sum_column(conn, "DebtGoods", "debtAmount",
                      {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("isLatest", true), std::move(sign)});
  };
  auto buyer = latest_debts(StoreFilter::Gt("debtAmount", 0));
  if (!buyer) return std::unexpected(std::move(buyer.error()));
  auto seller = latest_debts(StoreFilter::Lt("debtAmount", 0));
  if (!seller) return std::unexpected(std::move(seller.error()));
  // Balances of 50, -30 and -20 give 50 for the buyer side and 0 - (-50) = 50 for the seller side.
  // Subtracting from 0 also keeps a floating zero sum from turning into -0.0.
  return Json{{"data",
               {{"totalDebtBuyerAmount", make_json_number(*buyer)},
                {"totalDebtSellerAmount", make_json_number(0 - *seller)}}}};
}

Result<Json> count_money_debts(DbConn& conn, const Session& session) {
  // A contact with both debts counts once in countAll but in both other counts, so countAll is not
  // their sum: buyer 10, seller 5, and one with 3 and 4 give countAll 3, countBuyer 2, countSeller
  // 2, sumBuyer 13 and sumSeller 9. Without active contacts there is still one row, its counts
  // NULL and its sums 0.
  auto row = query_json_first_row(
      conn,
      R"(SELECT SUM(CASE WHEN "debtFromBuyer" >= 0.000001 OR "debtFromSeller" >= 0.000001 THEN 1 ELSE 0 END) AS "countAll", )"
      R"(SUM(CASE WHEN "debtFromBuyer" >= 0.000001 THEN 1 ELSE 0 END) AS "countBuyer", )"
      R"(SUM(CASE WHEN "debtFromSeller" >= 0.000001 THEN 1 ELSE 0 END) AS "countSeller", )"
      R"(COALESCE(SUM(CASE WHEN "debtFromBuyer" >= 0.000001 THEN "debtFromBuyer" END), 0) AS "sumBuyer", )"
      R"(COALESCE(SUM(CASE WHEN "debtFromSeller" >= 0.000001 THEN "debtFromSeller" END), 0) AS "sumSeller" )"
      R"(FROM "Contacts" WHERE "shopId" = ? AND "active" = 1)",
      {session.shopId});
  if (!row) return std::unexpected(std::move(row.error()));
  const Json buyer = {{"count", field_as_json_number(*row, "countBuyer")},
                      {"sum", field_as_json_number(*row, "sumBuyer")}};
  const Json seller = {{"count", field_as_json_number(*row, "countSeller")},
                       {"sum", field_as_json_number(*row, "sumSeller")}};
  return Json{{"data",
               {{"0", {{"count", field_as_json_number(*row, "countAll")}}},
                {"2", buyer},
                {"1", seller},
                {"5", buyer},
                {"6", seller}}}};
}

Result<CashBookCountInput> read_cash_book_count_query(const QueryParams& query) {
  auto range = read_report_range(query);
  if (!range) return std::unexpected(std::move(range.error()));
  Json fallback = {{"employee", Json::array()},
                   {"type", Json::array()},
                   {"classifyIds", Json::array()},
                   {"typeOfMoneyIds", Json::array()},
                   {"contactIds", Json::array()}};
  return CashBookCountInput{std::move(*range), read_filter_param(query, std::move(fallback))};
}

Result<Json> count_cash_book(DbConn& conn, const Session& session, const CashBookCountInput& input) {
  // The column text goes into the statement as it stands, so it comes from this fixed table; the
  // request supplies only values, and a filter key not listed here is ignored.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kFilterColumns = {{
      {"employee", R"("employeeId")"},
      {"type", R"("type")"},
      {"classifyIds", R"("classifyId")"},
      {"typeOfMoneyIds", R"("typeOfMoneyId")"},
      {"contactIds", R"("contactId")"},
  }};
  WhereBuilder where;
  where_between(where_eq_text(where, R"("shopId")", session.shopId), R"("time")", input.range.start, input.range.end);
  for (const auto& [key, column] : kFilterColumns) {
    auto it = input.filter.find(key);
    // An IN over an empty list would match no row, so an empty list must add no clause at all.
    if (it != input.filter.end() && it->is_array() && !it->empty())
      where_in_values(where, column, it->get<std::vector<Json>>());
  }
  // Rendered once and used by both statements with the same where.params, so the totals per type
  // and per money kind cover the same entries.
  const std::string condition = render_where(where.clauses);
  auto data = query_json_rows(
      conn, R"(SELECT "type", SUM("amount") AS "sum", COUNT("cashBookId") AS "count" FROM "CashBooks")" + condition +
                R"( GROUP BY "type")",
      where.params);
  if (!data) return std::unexpected(std::move(data.error()));
  // Type 1 adds and whatever else, a null type included, subtracts: 100 of type 1 and 30 of type 2
  // under one typeOfMoneyId give 70. No zero rows are added to this list.
  auto by_money = query_json_rows(conn,
                                    R"(SELECT "typeOfMoneyId", SUM("amount" * (CASE WHEN "type" = 1 THEN 1 ELSE -1 END)))"
                                    R"( AS "totalMoney" FROM "CashBooks")" +
                                        condition + R"( GROUP BY "typeOfMoneyId")",
                                    where.params);
  if (!by_money) return std::unexpected(std::move(by_money.error()));
  // This ignores the filter: a request narrowed to type 1 still gets a zero row for type 2.
  add_missing_types(*data, {1, 2}, "sum", "count");
  return Json{{"data", Json(std::move(*data))}, {"resultByMoney", Json(std::move(*by_money))}};
}

Result<Json> count_customers_and_suppliers(DbConn& conn, const Session& session) {
  // A null noSupply fails the test and falls to ELSE, so that contact counts as type 1.
  auto rows = query_json_rows(conn,
                                R"(SELECT CASE WHEN "noSupply" > 0 THEN 2 ELSE 1 END AS "typeOfContact", )"
                                R"(COUNT("contactId") AS "count" FROM "Contacts" WHERE "shopId" = ? AND "active" = 1 )"
                                R"(GROUP BY "typeOfContact")",
                                {session.shopId});
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json list = Json(std::move(*rows));
  return Json{{"data", {{"count", list}, {"rows", list}}}};
}

Result<Json> pre_order_totals(DbConn& conn, const Session& session) {
  // Products with 3 reserved at 20 and 2 at 50 give totalReservation 5 and totalMoney 160. A null
  // priceImport drops the product from totalMoney but not from the other totals. With no matching
  // product the sums are null and totalProduct is 0.
  auto row = query_json_first_row(
      conn,
      R"(SELECT SUM("noReservation") AS "totalReservation", SUM("noArriving") AS "totalArriving", )"
      R"(COUNT("productId") AS "totalProduct", SUM("noReservation" * "priceImport") AS "totalMoney" )"
      R"(FROM "Products" WHERE "shopId" = ? AND "active" = 1 AND "noReservation" > 0)",
      {session.shopId});
  if (!row) return std::unexpected(std::move(row.error()));
  return Json{{"data", std::move(*row)}};
}

Result<Json> count_repair_orders(DbConn& conn, const Session& session, const ReportRange&) {
  // The order here is the order of the answer, and the same table names the columns to read, so a
  // new counter needs only a new entry and the larger array size.
  static const std::array<CounterEntry, 5> kEntries = {{{"05", "noRepairOrderDone"},
                                                        {"04", "noRepairOrderFixing"},
                                                        {"4111", "noRepairOrderFixed"},
                                                        {"06", "noRepairOrderCancel"},
                                                        {"02", "noRepairOrderNew"}}};
  std::vector<FieldName> columns;
  for (const auto& entry : kEntries) columns.emplace_back(entry.counter);
  auto shop = find_shop_or_not_auth(conn, session.shopId, columns);
  if (!shop) return std::unexpected(std::move(shop.error()));
  // A counter that is missing or null counts as 0, in its entry and in the
  // total alike.
  double total = 0;
  // Holds the first place for the "00" entry, whose total is known only after the loop; without it
  // the assignment to entries[0] would overwrite "05".
  Json entries = Json::array({Json::object()});
  for (const auto& entry : kEntries) {
    const double quantity = number_field(*shop, entry.counter);
    total += quantity;
    entries.push_back(Json{{"statusOfOrder", entry.status}, {"quantity", make_json_number(quantity)}});
  }
  // Counters of 2, 3, 0, 1 and 4 give 10 here.
  entries[0] = Json{{"statusOfOrder", "00"}, {"quantity", make_json_number(total)}};
  return Json{{"data", std::move(entries)}};
}

Result<Json> count_sell_order_statuses(DbConn& conn, const Session& session, const ReportRange&) {
  static const std::array<CounterEntry, 6> kEntries = {{{5, "noReceivedOrder"},
                                                        {3, "noRejectOrder"},
                                                        {1, "noWaitingConfirmOrder"},
                                                        {4, "noDeliveringOrder"},
                                                        {6, "noCanceledOrder"},
                                                        {2, "noPreOrder"}}};
  std::vector<FieldName> columns;
  for (const auto& entry : kEntries) columns.emplace_back(entry.counter);
  auto shop = find_shop_or_not_auth(conn, session.shopId, columns);
  if (!shop) return std::unexpected(std::move(shop.error()));
  Json entries = Json::array();
  // The stored value passes through unconverted, so a null stays null where count_repair_orders
  // would give 0, and no total entry is made.
  for (const auto& entry : kEntries)
    entries.push_back(Json{{"statusOfOrder", entry.status}, {"quantity", shop->value(entry.counter, Json())}});
  return Json{{"data", std::move(entries)}};
}

Result<Json> warehouse_money(DbConn& conn, const Session& session, const ReportRange& range) {
  // Both ends of the range are included, and the parameters must keep the order of the
  // placeholders: shop, start, end.
  auto rows = query_json_rows(
      conn,
      R"(SELECT "type", SUM("netAmount") AS "totalNetAmount", COUNT("warehouseId") AS "totalCount" FROM "WareHouses" )"
      R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type")",
      {session.shopId, range.start, range.end});
  if (!rows) return std::unexpected(std::move(rows.error()));
  // With entries of type 0 only, the answer runs 0, 1, 2: the found row first, then the added
  // ones.
  add_missing_types(*rows, {1, 0, 2}, "totalNetAmount", "totalCount");
  return Json{{"data", Json(std::move(*rows))}};
}

Result<Json> warehouse_stock_counters(DbConn& conn, const Session& session) {
  // These names serve both as the columns asked of the shop's row and as the keys of the answer,
  // so the two cannot drift apart.
  static constexpr std::array<std::string_view, 8> kCounters = {
      "costWH",         "noWHQuantity",                  "noProduct",          "noCodeDisableInventory",
      "noCodeDisableInventoryStocking", "noCodeEnableInventory", "noCodeEnableInventoryCanSale",
      "noCodeEnableInventoryStocking"};
  std::vector<FieldName> columns(kCounters.begin(), kCounters.end());
  auto shop = find_shop_or_not_auth(conn, session.shopId, columns);
  if (!shop) return std::unexpected(std::move(shop.error()));
  Json data = Json::object();
  for (std::string_view counter : kCounters) data[std::string(counter)] = shop->value(counter, Json());
  return Json{{"data", std::move(data)}};
}

}  // namespace mirel
