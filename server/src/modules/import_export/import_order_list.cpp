#include "modules/import_export/import_order_list.hpp"

#include <string>
#include <vector>

#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "schema/model.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The count and money totals of one status under the list's choice.
struct StatusTotals {
  std::int64_t status = 0;
  std::int64_t total = 0;
  double net_amount = 0;
  double money_pay = 0;
  double quantities = 0;
};

double sum_at(const Stmt& st, int column) {
  if (st.is_null(column)) return 0;
  return st.column_type(column) == SQLITE_INTEGER ? static_cast<double>(st.int64(column)) : st.real(column);
}

// Every status of the choice with its totals, ascending, in one grouped pass
// over the shop's orders: the figures of a count and three sums per status
// without five statements per status. Rows whose status is null are left
// out, as an equality on the status never matches them.
Result<std::vector<StatusTotals>> totals_by_status(DbConn& conn, const std::vector<StoreFilter>& filters) {
  const WhereClause where = build_where_clause(lookup_model(kImportOrdersTable), filters);
  auto st = store_statement(conn,
                            "SELECT \"status\", COUNT(*), SUM(\"netAmount\"), SUM(\"moneyPay\"), SUM(\"noQuantity\") "
                            "FROM \"ImportOrders\"" +
                                where.sql + " GROUP BY \"status\" ORDER BY \"status\"");
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  std::vector<StatusTotals> out;
  while (true) {
    auto has = st->step();
    if (!has) return fail(has.error());
    if (!*has) break;
    if (st->is_null(0)) continue;
    out.push_back({st->int64(0), st->int64(1), sum_at(*st, 2), sum_at(*st, 3), sum_at(*st, 4)});
  }
  return out;
}

Json totals_object(const StatusTotals& t) {
  return {{"status", t.status},
          {"total", t.total},
          {"totalNetAmount", make_json_number(t.net_amount)},
          {"totalMoneyPay", make_json_number(t.money_pay)},
          {"totalQuantities", make_json_number(t.quantities)}};
}

// countDataByStatus, countTotal and meta of the first page.
Result<Json> first_page_counts(DbConn& conn, const Session& session, const ImportOrderListQuery& query) {
  auto statuses = totals_by_status(conn, build_import_order_list_filters(session.shopId, query, false));
  if (!statuses) return fail(statuses.error());
  Json by_status = {{"0", 0}, {"1", 0}, {"2", 0}, {"3", 0}};
  Json chosen;
  double all = 0;
  for (const StatusTotals& totals : *statuses) {
    by_status[std::to_string(totals.status)] = totals.total;
    all += static_cast<double>(totals.total);
    if (totals.status == query.status) chosen = totals_object(totals);
  }
  by_status["0"] = make_json_number(all);
  const std::string key = std::to_string(query.status);
  Json meta = {{"total", by_status.contains(key) ? by_status[key] : Json()}};
  if ((query.status == 1 || query.status == 2) && chosen.is_object()) {
    for (auto it = chosen.begin(); it != chosen.end(); ++it) meta[it.key()] = it.value();
  }
  const Json count_total =
      meta["total"].is_null() ? Json(0) : Json(saturating_trunc_to_i64(read_json_f64(meta["total"])));
  return Json{{"countTotal", count_total}, {"meta", std::move(meta)}, {"countDataByStatus", std::move(by_status)}};
}

}  // namespace

Result<Json> serve_import_order_list(DbConn& conn, const Session& session, const ImportOrderListQuery& query) {
  // Orders of the same time and createdAt come newest written first, as the
  // list has always shown them.
  auto page = select_page(conn, kImportOrdersTable,
                          StoreQuery{.limit = kImportListPageSize,
                                     .offset = saturating_page_offset(query.page_index, kImportListPageSize),
                                     .filters = build_import_order_list_filters(session.shopId, query, true),
                                     .order = {{"time", true}, {"createdAt", true}, row_id_order(true)}});
  if (!page) return fail(page.error());
  if (auto ok = attach_contacts_to_import_orders(conn, *page); !ok) return fail(ok.error());
  Json answer = {
      {"records", Json(std::move(*page))}, {"countTotal", nullptr}, {"meta", nullptr}, {"countDataByStatus", nullptr}};
  if (query.page_index != 0) return answer;
  auto counts = first_page_counts(conn, session, query);
  if (!counts) return fail(counts.error());
  for (auto it = counts->begin(); it != counts->end(); ++it) answer[it.key()] = it.value();
  return answer;
}

}  // namespace mirel
