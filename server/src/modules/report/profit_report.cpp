#include "modules/report/profit_report.hpp"

#include <utility>

#include "modules/report/sale_aggregation.hpp"
#include "modules/report/shop_report.hpp"
#include "shop/shop_record.hpp"

namespace mirel {
namespace {

// Whether the status's member has a totalMoneyPay that is the number 0.
bool pays_nothing(const Json& status_totals, const char* status) {
  auto member = status_totals.find(status);
  if (member == status_totals.end() || !member->is_object()) return false;
  auto pay = member->find("totalMoneyPay");
  return pay != member->end() && pay->is_number() && pay->get<double>() == 0;
}

}  // namespace

Result<ProfitReportQuery> read_profit_report_query(const QueryParams& params) {
  auto time_type = read_time_type_param(params);
  if (!time_type) return std::unexpected(std::move(time_type.error()));
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  return ProfitReportQuery{std::move(*time_type), std::move(*range)};
}

Result<Json> profit_report(DbConn& conn, const Session& session, const ProfitReportQuery& query) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return std::unexpected(std::move(shop.error()));
  auto sales = aggregate_sales(conn, session.shopId, *shop, query.range.start, query.range.end, query.time_type);
  if (!sales) return std::unexpected(std::move(sales.error()));
  Json prepaid = 0;
  if (!pays_nothing(sales->statusTotals, "2") || !pays_nothing(sales->statusTotals, "4")) {
    auto row = query_json_first_row(
        conn,
        R"(SELECT SUM("moneyPay") AS "totalAmount" FROM "SellOrders" WHERE "shopId" = ? AND "time" >= ? AND "time" <= ?)"
        R"( AND "statusOfOrder" IN (4, 2))",
        {SqlValue{session.shopId}, SqlValue{query.range.start}, SqlValue{query.range.end}});
    if (!row) return std::unexpected(std::move(row.error()));
    prepaid = row->value("totalAmount", Json());
  }
  sales->statusTotals["4"]["totalMoneyPrepaid"] = std::move(prepaid);
  return Json{{"orderData", std::move(sales->statusTotals)}, {"cashbookData", std::move(sales->cashbookData)}};
}

}  // namespace mirel
