#include "modules/import_export/import_order_list.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The count and money totals of one status under the list's choice.
Result<Json> status_totals(DbConn& conn, const Session& session, const ImportOrderListQuery& query,
                           std::int64_t status) {
  auto conditions = [&] {
    auto filters = build_import_order_list_filters(session.shopId, query, false);
    filters.push_back(F::Eq("status", status));
    return filters;
  };
  auto total = count_rows_where(conn, kImportOrdersTable, conditions());
  if (!total) return fail(total.error());
  Json totals = {{"status", status}, {"total", *total}};
  for (auto [column, key] : {std::pair{"netAmount", "totalNetAmount"}, std::pair{"moneyPay", "totalMoneyPay"},
                             std::pair{"noQuantity", "totalQuantities"}}) {
    auto sum = sum_column(conn, kImportOrdersTable, column, conditions());
    if (!sum) return fail(sum.error());
    totals[key] = make_json_number(*sum);
  }
  return totals;
}

// countDataByStatus, countTotal and meta of the first page.
Result<Json> first_page_counts(DbConn& conn, const Session& session, const ImportOrderListQuery& query) {
  auto rows = select_rows(conn, kImportOrdersTable,
                          StoreQuery{.filters = build_import_order_list_filters(session.shopId, query, false),
                                     .columns = std::vector<FieldName>{"status"}});
  if (!rows) return fail(rows.error());
  std::vector<std::int64_t> statuses = read_import_order_statuses(*rows);
  std::sort(statuses.begin(), statuses.end());
  statuses.erase(std::unique(statuses.begin(), statuses.end()), statuses.end());
  Json by_status = {{"0", 0}, {"1", 0}, {"2", 0}, {"3", 0}};
  Json chosen;
  double all = 0;
  for (std::int64_t status : statuses) {
    auto totals = status_totals(conn, session, query, status);
    if (!totals) return fail(totals.error());
    by_status[std::to_string(status)] = (*totals)["total"];
    all += read_json_f64((*totals)["total"]);
    if (status == query.status) chosen = std::move(*totals);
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
  auto page = select_rows(conn, kImportOrdersTable,
                          StoreQuery{.limit = kImportListPageSize,
                                     .offset = saturating_page_offset(query.page_index, kImportListPageSize),
                                     .filters = build_import_order_list_filters(session.shopId, query, true),
                                     .order = {{"time", true}, {"createdAt", true}}});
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
