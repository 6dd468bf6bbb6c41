/*
 * Answers two paged, read-only queries over export orders. The order list selects one page of rows
 * and, for page 1, runs an aggregate over the same filters, so the totals cover every matching
 * order and not just the page. The variant history first makes sure the shop has an active product
 * of the classify, then reads a page of lines, then the orders those lines name, and joins the
 * three results in memory by the text of their ids. A failed read ends the request with that
 * read's error.
 */
#include "modules/import_export/export_order_list.hpp"

#include <string>
#include <vector>

#include "modules/import_export/export_order_reads.hpp"
#include "modules/import_export/export_order_record.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// SQLite's SUM gives NULL when there is no non-null value to add, an integer when all the values
// are integers and a real otherwise, so the column's type picks the accessor. NULL counts as 0
// here.
double export_sum_at(const Stmt& st, int column) {
  if (st.is_null(column)) return 0;
  return st.column_type(column) == SQLITE_INTEGER ? static_cast<double>(st.int64(column)) : st.real(column);
}

// The rows by the text of their key member; a later row of the same key
// takes the earlier one's place.
Json by_text_key(std::vector<Json> rows, std::string_view key) {
  Json out = Json::object();
  for (Json& row : rows) {
    // The key becomes a string of its own before the row that holds it is moved away on the next
    // line.
    const std::string text = format_js_text(&field_or_null(row, key));
    out[text] = std::move(row);
  }
  return out;
}

// The first page's totals in one pass over the matching orders.
Result<Json> export_list_meta(DbConn& conn, const std::vector<StoreFilter>& filters) {
  // Built from the page's filters but with no limit or offset, so COUNT and the sums run over all
  // the matches.
  const WhereClause where = build_where_clause(lookup_model(kExportOrdersTable), filters);
  auto st = store_statement(conn,
                            "SELECT COUNT(*), SUM(\"netAmount\"), SUM(\"noProduct\"), SUM(\"noQuantity\") "
                            "FROM \"ExportOrders\"" +
                                where.sql);
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  auto has = st->step();
  if (!has) return fail(has.error());
  const std::int64_t total = *has ? st->int64(0) : 0;
  // With no match the sums come back NULL, which export_sum_at would turn into 0; answering here
  // keeps them null for the client.
  if (total == 0) {
    return Json{{"total", "0"}, {"totalNetAmount", nullptr}, {"totalProduct", nullptr}, {"totalQuantities", nullptr}};
  }
  return Json{{"total", std::to_string(total)},
              {"totalNetAmount", make_json_number(export_sum_at(*st, 1))},
              {"totalProduct", number_text_saturating(export_sum_at(*st, 2))},
              {"totalQuantities", make_json_number(export_sum_at(*st, 3))}};
}

}  // namespace

Result<Json> serve_export_order_list(DbConn& conn, const Session& session, const ExportOrderListQuery& query) {
  // Copied into the page query rather than moved, because the totals below need the same
  // conditions.
  std::vector<StoreFilter> filters = build_export_list_filters(session.shopId, query);
  // Orders of the same time and createdAt come newest written first.
  auto page = select_page(conn, kExportOrdersTable,
                          StoreQuery{.limit = kExportListPageSize,
                                     .offset = saturating_page_number_offset(query.page, kExportListPageSize),
                                     .filters = filters,
                                     .order = {{"time", true}, {"createdAt", true}, row_id_order(true)}});
  if (!page) return fail(page.error());
  Json answer = {{"records", Json(std::move(*page))}, {"meta", nullptr}};
  // A page below 1 also shows the first rows, yet it gets no totals: the test is for exactly 1.
  if (query.page != 1) return answer;
  auto meta = export_list_meta(conn, filters);
  if (!meta) return fail(meta.error());
  answer["meta"] = std::move(*meta);
  return answer;
}

Result<Json> serve_export_history_of_product(DbConn& conn, const Session& session, const ExportHistoryQuery& query) {
  // This read does two jobs: an empty result refuses the request before any line is read, and its
  // rows later supply the units for the lines.
  auto products = select_rows(
      conn, "Products",
      StoreQuery{.filters = {F::Eq("active", true), F::Eq("classifyId", query.classify_id),
                             F::Eq("shopId", session.shopId)},
                 .columns = std::vector<FieldName>{"productId", "ratioToBaseUnit", "unit", "unitBase"}});
  if (!products) return fail(products.error());
  if (products->empty()) return fail_code("NOT_EXIST_PRODUCT");
  auto lines = select_rows(
      conn, kExportLinesTable,
      StoreQuery{.limit = kExportListPageSize,
                 .offset = saturating_page_number_offset(query.page, kExportListPageSize),
                 .filters = {F::Eq("shopId", session.shopId), F::Eq("classifyId", query.classify_id)},
                 .order = {{"time", true}, {"createdAt", true}},
                 .columns = std::vector<FieldName>{"productId", "orderId", "time", "quantity", "priceCost", "netAmount"}});
  if (!lines) return fail(lines.error());
  std::vector<Json> order_ids;
  for (const Json& line : *lines) order_ids.push_back(field_or_null(line, "orderId"));
  // Several lines may name the same order, and a repeated id in the condition still matches its
  // row once. A page of 20 lines names at most 20 different orders, so the same limit leaves room
  // for one row of each.
  auto orders = select_rows(conn, kExportOrdersTable,
                            StoreQuery{.limit = kExportListPageSize,
                                       .filters = {F::Eq("shopId", session.shopId), F::In("orderId", std::move(order_ids))},
                                       .columns = std::vector<FieldName>{"orderId", "time", "warehouseCode"}});
  if (!orders) return fail(orders.error());

  Json map_orders = by_text_key(std::move(*orders), "orderId");
  const Json units_by_product = by_text_key(std::move(*products), "productId");
  for (Json& line : *lines) {
    auto unit = units_by_product.find(format_js_text(&field_or_null(line, "productId")));
    // The line's product is not among the active ones, so the line stays in the list without the
    // three unit keys.
    if (unit == units_by_product.end()) continue;
    for (const char* key : {"ratioToBaseUnit", "unit", "unitBase"}) line[key] = field_or_null(*unit, key);
  }
  return Json{{"data", {{"listRecords", Json(std::move(*lines))}, {"mapOrders", std::move(map_orders)}}}};
}

}  // namespace mirel
