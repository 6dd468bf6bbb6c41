/*
 * Reads the pages of the sales reports from SellOrders and SellLines. make_sale_query renders the
 * conditions and the order term once and keeps the values beside the text; the readers first try
 * faster roads, such as kept sums, in-memory groups and narrow indexes, and run a plain statement
 * when those give nothing. A caller cannot tell which road answered, so a change to a statement's
 * columns, order or totals has to be matched on the roads before it. The records that the rows
 * name are loaded in a separate last step.
 */
#include "modules/report/sale_statements.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <utility>

#include "modules/report/grouped_page.hpp"
#include "modules/report/customer_group_pages.hpp"
#include "modules/report/person_sales_pages.hpp"
#include "modules/report/kept_order_pages.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/order_groups.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/record_lookups.hpp"
#include "schema/model.hpp"

namespace mirel {
namespace {

// The page of `rows_sql` and, on page 0, the first row of `total_sql`.
Result<ReportPage> run_page(DbConn& conn, const SaleQuery& query, const std::string& rows_sql,
                            const std::string& total_sql) {
  // Both statements are run with the same values, so each must hold the query's WHERE text once
  // and no other marks.
  auto rows = query_json_rows(conn, rows_sql, query.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  ReportPage page{std::move(*rows), std::nullopt};
  // Totals cover the whole range and not the page, so they are read once, with the first page;
  // later pages leave them empty.
  if (query.page != 0) return page;
  auto total = query_json_first_row(conn, total_sql, query.params);
  if (!total) return std::unexpected(std::move(total.error()));
  page.total = std::move(*total);
  return page;
}

// The order term may name an alias of the select list, so the caller's statement must select every
// alias its sort words allow, such as "totalOrder".
std::string orders_tail(const SaleQuery& query, std::string_view group_by) {
  return fmt::format(R"( FROM "SellOrders" t{} GROUP BY {} ORDER BY {}{})", query.where, group_by, query.order,
                     page_limit_clause(query.page));
}

// The mark {0} takes the order's sign, so returns come out negative: a netAmount of 100 with a
// moneyPay of 40 leaves a "totalMoneyRemain" of 60 for a sale and -60 for a return.
// order_page_by_keys repeats these expressions to sort by them, so both must change together.
constexpr std::string_view kOrderRowCells =
    R"(t."orderId", t."orderCode", t."optionOrderCode", t."kindOfOrder", t."time", t."changeStatusTime", )"
    R"(t."noProduct" * {0} AS "totalProduct", t."noQuantity" * {0} AS "totalQuantity", )"
    R"(t."netAmount" * {0} AS "totalNetAmount", t."moneyPay" * {0} AS "totalMoneyPay", )"
    R"((t."netAmount" - t."moneyPay") * {0} AS "totalMoneyRemain", t."moneyProfit" * {0} AS "totalMoneyProfit")";

// The range's clock when the conditions are plain (the shop, the statuses,
// one range, no kind), read from the query's conditions; "" otherwise.
std::string_view plain_order_clock(const SaleQuery& query) {
  // plain() does not look at the kinds, so they are tested apart.
  if (!query.conditions || !query.conditions->plain() || !query.conditions->kinds.empty()) return "";
  return query.conditions->clock;
}

// The order page's ORDER BY, and whether its page is read by its keys.
struct OrderRowsOrder {
  std::string order_by;
  bool by_keys = false;
};

// The order of an order page: the term, then rowid (insertion order) among
// equal terms, whatever index the planner reads the range on, with or
// without statistics, on either road. A plain page (the shop, the
// statuses, one range, no kind) is read by its keys where the statement
// would sort the range anyway: a sum's term, "time" of a
// "changeStatusTime" range, the bare "moneyProfit"; the clock's own term
// walks the (shopId, clock) index in the term's order and stops at the
// page, so it stays one statement. Any other query is one statement.
OrderRowsOrder order_rows_order(const SaleQuery& query) {
  // Each page is its own statement. Without a last key that no two orders share, orders with equal
  // terms could change places between pages, and one might show twice or not at all.
  std::string order = query.order + ", t.rowid ASC";
  const std::string_view clock = plain_order_clock(query);
  // An expression has no alias to look up in the list below, so such a term stays with the one
  // statement.
  if (clock.empty() || !query.term || !query.term->expression.empty()) return {std::move(order), false};
  const std::string_view alias = query.term->alias;
  constexpr std::array<std::string_view, 8> kSortedTerms = {"totalQuantity",    "totalNetAmount", "totalMoneyProfit",
                                                            "totalMoneyPay",    "totalMoneyRemain", "totalProduct",
                                                            "time",             "moneyProfit"};
  // With the clock "changeStatusTime" the term "time" has to be sorted and goes by keys; with the
  // clock "time" the same term follows the index and does not.
  const bool sorted = alias != clock && std::ranges::find(kSortedTerms, alias) != kSortedTerms.end();
  return {std::move(order), sorted};
}

// The order page in two steps: the page's rowids from an index of the
// range column, in the page's order, then those orders' rows by rowid. The
// one statement reads every wide row of the range. Over the order time the
// keys are read on the persons' narrow index (narrow_order_indexes.hpp),
// far fewer pages than the covering index's; the ORDER BY (the term, then
// rowid) leaves nothing to the index's order.
Result<std::vector<Json>> order_page_by_keys(DbConn& conn, const SaleQuery& query, const std::string& order_by) {
  const std::string from = query.conditions && person_index_reads(*query.conditions)
                               ? narrow_orders_from(kPersonSalesIndexName, query.where)
                               : R"( FROM "SellOrders" t)" + query.where;
  // The inner select computes every term the page may be sorted by, and the outer one keeps the
  // rowid alone. The limit sits inside, so the second step meets no more orders than the page
  // holds.
  const std::string keys_sql = fmt::format(
      R"(SELECT r FROM (SELECT t.rowid AS r, t."kindOfOrder", t."time", )"
      R"(t."noProduct" * {0} AS "totalProduct", t."noQuantity" * {0} AS "totalQuantity", )"
      R"(t."netAmount" * {0} AS "totalNetAmount", t."moneyPay" * {0} AS "totalMoneyPay", )"
      R"((t."netAmount" - t."moneyPay") * {0} AS "totalMoneyRemain", t."moneyProfit" * {0} AS "totalMoneyProfit")"
      R"({1} ORDER BY {2}{3}))",
      kOrderSignSql, from, order_by, page_limit_clause(query.page));
  auto keys = query_json_rows(conn, keys_sql, query.params);
  if (!keys) return std::unexpected(std::move(keys.error()));
  Json list = Json::array();
  for (const Json& key : *keys) list.push_back(key.value("r", Json()));
  // The array's index is the place in the page: for rowids 42 and 7 the keys are 0 and 1, so 42
  // stays first. SQLite keeps the left table of a CROSS JOIN as the outer loop, so each order is
  // sought by its rowid. An empty list gives no rows.
  const std::string rows_sql = fmt::format(
      R"(SELECT {} FROM json_each(?) j CROSS JOIN "SellOrders" t ON t.rowid = j."value" ORDER BY j."key")",
      fmt::format(kOrderRowCells, kOrderSignSql));
  return query_json_rows(conn, rows_sql, {SqlValue{list.dump()}});
}

}  // namespace

// The WHERE is rendered before the conditions are moved. Braced initializers are evaluated from
// left to right, so the order text is likewise made before the term is moved; the two must keep
// that order.
SaleQuery make_sale_query(SaleConditions conditions, SaleTerm term, std::int64_t page) {
  const WhereBuilder where = sale_where(conditions);
  return SaleQuery{render_where(where.clauses), where.params, order_term_sql(term), page, std::move(conditions),
                   std::move(term)};
}

Result<ReportPage> query_time_actor_rows(DbConn& conn, const SaleConditions& conditions, std::string_view actor,
                                         const Json& filter, std::string_view sort_by, std::string_view sort_type,
                                         std::int64_t page, double client_gmt_offset) {
  auto type = filter.is_object() ? filter.find("timeType") : filter.end();
  const bool by_change = filter.is_object() && type != filter.end() && *type == "changeStatusTime";
  // The actor's "date" is the interval "day"; the other time words are intervals by their own
  // names.
  const std::string interval = actor == "date" ? "day" : std::string(actor);
  const std::string bucket =
      bucket_sql_expr(by_change ? R"(t."changeStatusTime")" : R"(t."time")", interval, client_gmt_offset);
  // The conditions are copied here and not moved, since they are rendered again just below for the
  // last road's statement.
  const SaleQuery query = make_sale_query(conditions, sale_term(sort_by, sort_type), page);
  const WhereBuilder where = sale_where(conditions);
  auto kept = time_bucket_page_from_kept(
      conn, query, {by_change ? "changeStatusTime" : "time", interval, client_gmt_offset});
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (*kept) {
    // Rows from the kept sums and from memory have their buckets normalized here; the last road is
    // given the interval and the offset itself.
    normalize_time_buckets((*kept)->rows, interval, client_gmt_offset);
    return std::move(**kept);
  }
  // Hours, weekdays and days of the month are not tried in memory and go straight to the
  // statement.
  if (interval == "day" || interval == "month") {
    auto in_memory = group_time_buckets_in_memory(conn, query, bucket);
    if (!in_memory) return std::unexpected(std::move(in_memory.error()));
    if (*in_memory) {
      normalize_time_buckets((*in_memory)->rows, interval, client_gmt_offset);
      return std::move(**in_memory);
    }
  }
  return query_time_bucket_sales(conn, where, bucket, sort_by, sort_type, page, interval, client_gmt_offset);
}

// "maxCreatedAt" is selected because query_line_rows orders equal terms by it, newest first.
std::string line_quantity_columns() {
  return fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount", MAX(t."createdAt") AS "maxCreatedAt", )"
                     R"({} AS "totalMoneyProfit")",
                     signed_sum("quantity"), signed_sum("netAmount"), signed_sum("moneyProfit"));
}

// Ends with the shorter list, so both kinds of line report share those columns. query_line_rows
// names each of these aliases again in its list of totals.
std::string line_totals_columns() {
  return fmt::format(R"(SUM(t."quantity" * {0}) AS "totalSellQuantity", SUM(t."quantity" * {1}) AS )"
                     R"("totalReturnQuantity", SUM(t."netAmount" * {0}) AS "totalSellNetAmount", )"
                     R"(SUM(t."netAmount" * {1}) AS "totalReturnNetAmount", {2})",
                     kSaleFlagSql, kReturnFlagSql, line_quantity_columns());
}

Result<ReportPage> query_order_rows(DbConn& conn, const SaleQuery& query) {
  const OrderRowsOrder order = order_rows_order(query);
  const std::string rows_sql = fmt::format(R"(SELECT {} FROM "SellOrders" t{} ORDER BY {}{})",
                                           fmt::format(kOrderRowCells, kOrderSignSql), query.where, order.order_by,
                                           page_limit_clause(query.page));
  // Has no GROUP BY and no limit: one row for all the orders that the conditions keep.
  const std::string total_sql =
      fmt::format(R"(SELECT {} AS "totalProduct", {}, COUNT(t."orderId") AS "totalGroupBy" FROM "SellOrders" t{})",
                  signed_sum("noProduct"), signed_order_totals(), query.where);
  // The page by its keys where the statement would sort the range, else
  // the statement; the totals from the kept sums where they answer, either
  // way.
  auto rows = order.by_keys ? order_page_by_keys(conn, query, order.order_by)
                            : query_json_rows(conn, rows_sql, query.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  ReportPage page{std::move(*rows), std::nullopt};
  if (query.page != 0) return page;
  // The totals choose their road apart from the rows, so a page read by its keys may still have
  // its totals from the statement, and the other way round.
  auto kept = order_totals_from_kept(conn, query);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (*kept) {
    page.total = std::move(**kept);
    return page;
  }
  auto total = query_json_first_row(conn, total_sql, query.params);
  if (!total) return std::unexpected(std::move(total.error()));
  page.total = std::move(*total);
  return page;
}

// Tries the persons' narrow pages, then the in-memory groups, then the statement. An error on any
// road ends the read; only an empty result passes on to the next.
Result<ReportPage> query_order_person_rows(DbConn& conn, const SaleQuery& query, std::string_view key) {
  auto narrow = person_sales_page(conn, query, key);
  if (!narrow) return std::unexpected(std::move(narrow.error()));
  if (*narrow) return std::move(**narrow);
  auto in_memory = group_orders_in_memory(conn, query, key);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  // COUNT of a column skips nulls. Three orders without an employee make a row with "totalOrder"
  // 0, while three orders without a contact make a row with 3, as there the order ids are counted.
  const std::string counted = key == "employeeId" ? R"(t."employeeId")" : R"(t."orderId")";
  const std::string sums = fmt::format(R"(COUNT({}) AS "totalOrder", {}, MAX(t."createdAt") AS "maxCreatedAt")",
                                       counted, signed_order_totals());
  SaleQuery newest = query;
  // Among equal terms the person with the newest order comes first. The term is added to a copy,
  // as the query is the caller's.
  newest.order += R"(, "maxCreatedAt" DESC)";
  const std::string rows_sql =
      fmt::format(R"(SELECT {}, t."{}" AS "{}"{})", sums, key, key, orders_tail(newest, fmt::format(R"(t."{}")", key)));
  const std::string total_sql = fmt::format(R"(SELECT {}, COUNT(DISTINCT t."{}") AS "totalGroupBy" FROM "SellOrders" t{})",
                                            sums, key, query.where);
  return run_page(conn, newest, rows_sql, total_sql);
}

Result<ReportPage> query_order_type_rows(DbConn& conn, const SaleQuery& query) {
  auto kept = order_type_page_from_kept(conn, query);
  if (!kept) return std::unexpected(std::move(kept.error()));
  if (*kept) return std::move(**kept);
  const std::string sums = fmt::format(R"(COUNT(t."orderId") AS "totalOrder", {})", signed_order_totals());
  const std::string rows_sql =
      fmt::format(R"(SELECT {}, t."kindOfOrder" AS "kindOfOrder", t."orderType" AS "orderType"{})", sums,
                  orders_tail(query, R"(t."kindOfOrder", t."orderType")"));
  // A kind and a type are joined into one text so that the pairs can be counted. The "|" keeps 1
  // and 12 apart from 11 and 2, which would both read "112". The "~" stands for null, since
  // joining a null gives null and COUNT would skip the pair.
  const std::string total_sql = fmt::format(
      R"(SELECT {}, COUNT(DISTINCT COALESCE(CAST(t."kindOfOrder" AS TEXT), '~') || '|' || )"
      R"(COALESCE(CAST(t."orderType" AS TEXT), '~')) AS "totalGroupBy" FROM "SellOrders" t{})",
      sums, query.where);
  return run_page(conn, query, rows_sql, total_sql);
}

// The inner join leaves out orders whose contact is not among the shop's contacts, from the rows
// and the totals alike. There is one row per group, so "groupId" as the last key settles every
// tie.
Result<ReportPage> query_group_contact_statements(DbConn& conn, const SaleQuery& query, bool count_groups) {
  constexpr std::string_view kJoin =
      R"( FROM "SellOrders" t INNER JOIN "Contacts" ct ON ct."contactId" = t."contactId" AND ct."shopId" = t."shopId")";
  const std::string sums = fmt::format(
      R"(COUNT(DISTINCT t."contactId") AS "totalCustomer", COUNT(t."orderId") AS "totalOrder", {})",
      signed_order_totals());
  const std::string rows_sql =
      fmt::format(R"(SELECT {}, ct."groupId" AS "groupId"{}{} GROUP BY ct."groupId" ORDER BY {}, "groupId" DESC NULLS FIRST{})",
                  sums, kJoin, query.where, query.order, page_limit_clause(query.page));
  const std::string total_sql =
      fmt::format(R"(SELECT {}{}{}{})", sums, count_groups ? R"(, COUNT(DISTINCT ct."groupId") AS "totalGroupBy")" : "",
                  kJoin, query.where);
  return run_page(conn, query, rows_sql, total_sql);
}

// With `count_groups` false the totals carry no "totalGroupBy", and the caller sets its own.
Result<ReportPage> query_group_contact_rows(DbConn& conn, const SaleQuery& query, bool count_groups) {
  auto in_memory = group_contact_page_in_memory(conn, query, count_groups);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  return query_group_contact_statements(conn, query, count_groups);
}

Result<ReportPage> query_line_rows(DbConn& conn, const SaleQuery& query, std::string_view key, LineSums sums) {
  auto in_memory = group_lines_in_memory(conn, query, key, sums);
  if (!in_memory) return std::unexpected(std::move(in_memory.error()));
  if (*in_memory) return std::move(**in_memory);
  const bool full = sums == LineSums::SellAndReturn;
  const std::string columns = full ? line_totals_columns() : line_quantity_columns();
  // The members are given by position, so their order here must follow the struct's.
  GroupedPageQuery grouped{
      fmt::format(R"({}, t."{}" AS "{}")", columns, key, key),
      fmt::format(R"( FROM "SellLines" t{})", query.where),
      fmt::format(R"(t."{}")", key),
      query.order + R"(, "maxCreatedAt" DESC)",
      {R"(t."quantity")", R"(t."netAmount")", R"(t."moneyProfit")"},
      {},
      std::string(key),
      fmt::format(R"(SELECT {}, COUNT(DISTINCT t."{}") AS "totalGroupBy" FROM "SellLines" t{})", columns, key,
                  query.where)};
  // Only the full column list selects these four, so they are added under the same test that chose
  // it.
  if (full)
    for (std::string_view name : {"totalSellQuantity", "totalReturnQuantity", "totalSellNetAmount", "totalReturnNetAmount"})
      grouped.totals.push_back({std::string(name), GroupTotalKind::Sum});
  // Follows the order of the select list. The newest time is taken as a maximum, since adding
  // times up would mean nothing, and the groups are counted.
  grouped.totals.insert(grouped.totals.end(), {{"totalQuantity", GroupTotalKind::Sum},
                                               {"totalNetAmount", GroupTotalKind::Sum},
                                               {"maxCreatedAt", GroupTotalKind::Max},
                                               {"totalMoneyProfit", GroupTotalKind::Sum},
                                               {"totalGroupBy", GroupTotalKind::CountGroups}});
  return query_grouped_page(conn, grouped, query.params, query.page);
}

// The key picks the loader: contacts, employees, and products for any other key. The product
// columns are used by the last alone.
Result<Json> records_beside_rows(DbConn& conn, const Session& session, const std::vector<Json>& rows,
                                 std::string_view key, const std::vector<FieldName>& product_columns) {
  const std::vector<Json> ids = collect_field_values(rows, key);
  Result<std::vector<Json>> records = std::vector<Json>{};
  std::string_view record_key = key;
  if (key == "contactId") {
    records = load_contact_names(conn, session.shopId, ids);
  } else if (key == "employeeId") {
    records = load_employee_names(conn, session, ids);
    // Employee records carry their id as "userId", while the rows name it "employeeId"; matching
    // them by the rows' key would find nothing.
    record_key = "userId";
  } else {
    records = load_products_by_ids(conn, session.shopId, "productId", ids, product_columns);
  }
  if (!records) return std::unexpected(std::move(records.error()));
  return rows_in_id_order(*records, record_key, ids);
}

}  // namespace mirel
