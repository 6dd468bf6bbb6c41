/*
 * Builds the dashboard answer in one pass of reads, with no writes. The request's times are parsed
 * first; shop_overview then loads the shop record, whose counters are copied and whose settings
 * choose the clock for the sales aggregation. Sums over the period come from shared report
 * helpers, which are handed the SQL texts defined here, while the two warning statements run
 * directly and look at the current state, not the period. The first read that fails ends the work
 * with its error, so a caller gets either the whole object or none.
 */
#include "modules/report/shop_overview.hpp"

#include <fmt/format.h>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/day_total_sums.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/sale_aggregation.hpp"
#include "modules/report/voucher_type_sums.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {
namespace {

// Copied from the shop record under the same names, in this order. A counter the record lacks is
// answered as null, not 0.
constexpr const char* kCopiedCounters[] = {
    "noUnitProduct",       "noQuantityWareHouse", "costWareHouse",         "noProductEnableInventory",
    "noProductDisableInventory", "noProductStocking", "noProductOutOfStock", "noDebtFromBuyer",
    "noDebtFromSeller",    "noWaitingConfirmOrder", "noRepairOrderFixed",  "noRepairOrderFixing",
    "noRepairOrderNew",    "noSupplier",          "noCustomer"};

// Both ends of the period count. The placeholders take shop, start, end in that order. A type
// without vouchers in the period gives no row at all, which group_value turns into 0.
constexpr const char* kVoucherSumsSql =
    R"(SELECT "type", SUM("netAmount") AS "totalNetAmount" FROM "WareHouses" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "type")";

// Its column aliases and created_sums_query's names must stay the same, since both describe one
// set of sums and the result is read by these names.
constexpr const char* kCreatedSumsSql =
    R"(SELECT "statusOfOrder", SUM("productAmount") AS "totalProductAmount", SUM("netAmount") AS "totalNetAmount", )"
    R"(SUM("transportFee") AS "totalTransportFee", SUM("otherFee") AS "totalOtherFee", )"
    R"(SUM("moneyPromotion") AS "totalMoneyPromotion", SUM("moneyDiscount") AS "totalMoneyDiscount", )"
    R"(COUNT(*) AS "totalOrder", SUM("moneyCost") AS "totalMoneyCost" FROM "SellOrders" )"
    R"(WHERE "shopId" = ? AND "time" >= ? AND "time" <= ? GROUP BY "statusOfOrder")";

// Both catalogue warnings in one pass over the shop's active products, on the
// index of the columns they test (dashboard_indexes.hpp): the rows themselves
// are wide.
const std::string& catalogue_warnings_sql() {
  // Formatted once, on first use. INDEXED BY is binding: SQLite refuses the statement if the named
  // index is gone or cannot serve it, so index and condition must change together. With stock
  // tracked, noInventory 3 against noStoreNotSale 5 counts as out of stock, and so does 5 against
  // 5; a price equal to priceCost is no negative profit. One product may count in both columns.
  static const std::string sql = fmt::format(
      R"(SELECT COUNT(*) FILTER (WHERE ("enableInventory" = 0 AND "outOfStock" = 1) OR ("enableInventory" = 1 )"
      R"(AND "noInventory" <= "noStoreNotSale")) AS "countOutOfStock", COUNT(*) FILTER (WHERE ("isIngredient" = 0 )"
      R"(AND "price" < "priceCost") OR ("isIngredient" = 1 AND "allowDirectSelling" = 1 AND "price" < "priceCost")) )"
      R"(AS "countNegativeProfit" FROM "Products" INDEXED BY "{}" WHERE "shopId" = ? AND {})",
      kCatalogueWarningsIndexName, kCatalogueWarningsCondition);
  return sql;
}

// The active contacts with a debt either way whose reminder time has passed,
// on the index of those contacts alone.
const std::string& overdue_debt_sql() {
  // A partial index serves a query only if the WHERE implies the index's own condition, hence the
  // shared condition text. A contact with a null remindTimeDebt fails the comparison and is not
  // counted.
  static const std::string sql =
      fmt::format(R"(SELECT COUNT(*) FROM "Contacts" INDEXED BY "{}" WHERE "shopId" = ? AND "remindTimeDebt" < ? )"
                  R"(AND {})",
                  kOverdueDebtIndexName, kOverdueDebtCondition);
  return sql;
}

// The zero entry of the creation-time totals: eight keys, no totalOtherFee
// (as the answers have always had it).
Json zero_created_entry(int status) {
  Json entry = Json{{"statusOfOrder", status}};
  for (const char* key : {"totalProductAmount", "totalNetAmount", "totalTransportFee", "totalMoneyPromotion",
                          "totalMoneyDiscount", "totalMoneyCost", "totalOrder"})
    entry[key] = 0;
  return entry;
}

// The `value_key` of the first row whose `type` is the integer `type`, else 0.
Json group_value(const std::vector<Json>& rows, std::int64_t type, const char* value_key) {
  for (const Json& row : rows) {
    const Json* t = member_of(row, "type");
    // Only an integer type matches, not 1.0 or "1". With rows {type 1, sum 500}, type 1 gives 500
    // and type 0 falls through to 0.
    if (t != nullptr && t->is_number_integer() && t->get<std::int64_t>() == type) return field_or_null(row, value_key);
  }
  return 0;
}

// kCreatedSumsSql's sums, read from the day totals by creation time.
DaySumsQuery created_sums_query(std::string_view shop_id, const ShopOverviewQuery& query) {
  using Of = DaySum::Of;
  // Order count is a sum of rows, so it names no column, as COUNT(*) does in the statement.
  return {&sale_day_totals(), 0, shop_id, query.start, query.end, "statusOfOrder",
          {{"totalProductAmount", Of::Amount, "productAmount"},
           {"totalNetAmount", Of::Amount, "netAmount"},
           {"totalTransportFee", Of::Amount, "transportFee"},
           {"totalOtherFee", Of::Amount, "otherFee"},
           {"totalMoneyPromotion", Of::Amount, "moneyPromotion"},
           {"totalMoneyDiscount", Of::Amount, "moneyDiscount"},
           {"totalOrder", Of::Rows, {}},
           {"totalMoneyCost", Of::Amount, "moneyCost"}}};
}

std::string report_time_type(const Json& shop) {
  const Json& settings = object_field_or_null(shop, "filterSettings");
  // A missing, non-text or empty setting falls back to changeStatusTime.
  const Json* type = member_of(object_field_or_null(settings, "reportProfitSale"), "timeType");
  if (type != nullptr && type->is_string() && !type->get_ref<const std::string&>().empty())
    return type->get<std::string>();
  return "changeStatusTime";
}

}  // namespace

Result<ShopOverviewQuery> read_shop_overview_query(const QueryParams& query) {
  auto start = read_time_text_param(query, "startTime");
  if (!start) return std::unexpected(std::move(start.error()));
  auto end = read_time_text_param(query, "endTime");
  if (!end) return std::unexpected(std::move(end.error()));
  auto today = read_optional_time_text_param(query, "startTimeOfToday");
  if (!today) return std::unexpected(std::move(today.error()));
  return ShopOverviewQuery{std::move(*start), std::move(*end),
                           *today ? std::move(**today) : start_of_today_text()};
}

std::string start_of_today_text() {
  const std::int64_t local = get_now_millis() + kLocalOffsetMillis;
  // The doubled remainder rounds down even for a negative local time, where a plain % would round
  // up towards zero. At 20:00 UTC on 1 May it is 03:00 local on 2 May; the local day began at
  // 00:00, which goes back to 17:00 UTC on 1 May.
  const std::int64_t day_start = local - (local % kDayMillis + kDayMillis) % kDayMillis;
  return millis_to_iso_text(day_start - kLocalOffsetMillis);
}

Result<std::int64_t> query_report_count(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  auto rows = query_json_rows(conn, sql, params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty() || rows->front().empty()) return 0;
  // Takes the column by position, so the COUNT needs no alias.
  return read_integer_or_zero(rows->front().begin().value());
}

Result<Json> shop_overview(DbConn& conn, const Session& session, const ShopOverviewQuery& query) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return std::unexpected(std::move(shop.error()));
  Json overview = Json::object();
  for (const char* key : kCopiedCounters) overview[key] = field_or_null(*shop, key);
  for (const char* key : {"countReceivedOrder", "countCanceledOrder", "countNewOrder", "prepaid"}) overview[key] = 0;
  overview["orderData"] = Json::object();
  // Apart from kCopiedCounters because these two follow orderData in the answer.
  for (const char* key : {"noPreOrder", "noDeliveringOrder"}) overview[key] = field_or_null(*shop, key);

  const std::vector<SqlValue> period = {session.shopId, query.start, query.end};
  // The period's stock and cash movements per type, each group's sum under
  // its key (0 when the group is missing); the cash book's come with the
  // sales' aggregation, from its one read of the period's cash book.
  auto vouchers = voucher_type_sums(conn, session.shopId, query.start, query.end, kVoucherSumsSql);
  if (!vouchers) return std::unexpected(std::move(vouchers.error()));
  auto sales = aggregate_sales(conn, session.shopId, *shop, query.start, query.end, report_time_type(*shop));
  if (!sales) return std::unexpected(std::move(sales.error()));
  // The rows are held by reference, so both results must stay unmoved until the loop below has
  // read them.
  const struct {
    const std::vector<Json>& rows;
    const char* sum;
    std::pair<const char*, std::int64_t> keys[2];
  } groups[] = {{*vouchers, "totalNetAmount", {{"warehouseMoneyImport", 1}, {"warehouseMoneyExport", 0}}},
                {sales->cashbookTypeSums, "sum", {{"cashbookMoneyIncome", 1}, {"cashbookMoneyFee", 2}}}};
  for (const auto& g : groups)
    for (const auto& [key, type] : g.keys) overview[key] = group_value(g.rows, type, g.sum);

  auto created = day_total_sums(conn, created_sums_query(session.shopId, query), kCreatedSumsSql, period);
  if (!created) return std::unexpected(std::move(created.error()));
  overview["orderDataByCreatedTime"] = status_totals_by_status(*created, zero_created_entry);
  overview["orderDataByProcessTime"] = std::move(sales->statusTotals);
  overview["cashbookData"] = std::move(sales->cashbookData);
  overview["processingCounter"] = std::move(sales->processingCounter);

  // An aggregate without GROUP BY gives one row even for a shop with no products, so both counts
  // are then 0.
  auto warnings = query_json_first_row(conn, catalogue_warnings_sql(), {session.shopId});
  if (!warnings) return std::unexpected(std::move(warnings.error()));
  for (const char* key : {"countOutOfStock", "countNegativeProfit"})
    overview[key] = read_integer_or_zero(member_of(*warnings, key));
  // The bound is strict: a reminder set for today is not overdue until tomorrow.
  auto overdue = query_report_count(conn, overdue_debt_sql(), {session.shopId, query.start_of_today});
  if (!overdue) return std::unexpected(std::move(overdue.error()));
  overview["countOverdueDebt"] = *overdue;
  return Json{{"overview", std::move(overview)}};
}

}  // namespace mirel
