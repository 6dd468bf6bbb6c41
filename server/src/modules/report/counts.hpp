#pragma once
// The counters of the dashboard and the debt, book, order and warehouse
// screens. Each is an operation of the read road: it runs under the database
// lock its route holds, opens no transaction, writes nothing, and gives the
// payload of the success body (keys in answer order) or the database error.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The time range of a counter route: startTime, then endTime, both required
// (read_time_text_param; the first failure is "validate").
struct ReportRange {
  std::string start;
  std::string end;
};
Result<ReportRange> read_report_range(const QueryParams& query);

// GET /notify/debtGoods/countStatistic: {"data": {"totalDebtBuyerAmount",
// "totalDebtSellerAmount"}}, the sums of the latest goods-debt balances above
// and (negated) below 0.
Result<Json> count_goods_debts(DbConn& conn, const Session& session);
// GET /notify/paybook/countStatistic: {"data": {"0", "2", "1", "5", "6"}}:
// the active contacts owing ("2", "5") or owed ("1", "6") at least 0.000001,
// each {count, sum}, and "0" {count} of both together.
Result<Json> count_money_debts(DbConn& conn, const Session& session);

// GET /notify/cashbook/countStatistic: the range and the filter lists that
// narrow the entries (employee, type, classifyIds, typeOfMoneyIds, contactIds;
// a non-list or an empty list narrows nothing).
struct CashBookCountInput {
  ReportRange range;
  Json filter;
};
Result<CashBookCountInput> read_cash_book_count_query(const QueryParams& query);
// {"data": [{type, sum, count}, ...] with rows of type 1 and 2 always
// present, "resultByMoney": [{typeOfMoneyId, totalMoney}, ...]}.
Result<Json> count_cash_book(DbConn& conn, const Session& session, const CashBookCountInput& input);

// GET /notify/contact/countCustomerAndProvider: {"data": {"count": rows,
// "rows": rows}}, a row {typeOfContact 1 or 2, count} per kind that has
// active contacts (a supplier has noSupply above 0).
Result<Json> count_customers_and_suppliers(DbConn& conn, const Session& session);

// GET /notify/sellOrder/statisticPreOrder: {"data": {totalReservation,
// totalArriving, totalProduct, totalMoney}} over the active products with a
// reservation.
Result<Json> pre_order_totals(DbConn& conn, const Session& session);
// GET /notify/sellOrder/countRepairOrder: the range is checked and unused;
// {"data": six {statusOfOrder, quantity}} from the shop's repair counters,
// "00" their sum (a missing counter adds 0). No Shops row: not auth.
Result<Json> count_repair_orders(DbConn& conn, const Session& session, const ReportRange& range);
// GET /notify/sellOrder/countStatus: as count_repair_orders for the six
// sell-order counters, each as stored (null when missing).
Result<Json> count_sell_order_statuses(DbConn& conn, const Session& session, const ReportRange& range);

// GET /notify/warehouse/statisticMoney: {"data": [{type, totalNetAmount,
// totalCount}, ...]} of the range, with rows of types 1, 0 and 2 always
// present.
Result<Json> warehouse_money(DbConn& conn, const Session& session, const ReportRange& range);
// GET /notify/warehouse/countStatistic: {"data": the eight stock counters of
// the Shops row as stored}. No Shops row: not auth.
Result<Json> warehouse_stock_counters(DbConn& conn, const Session& session);

}  // namespace mirel
