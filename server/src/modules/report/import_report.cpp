/*
 * Answers the import report in two steps: a request is read into a checked query, then one WHERE
 * over alias t is built from it and drives whichever source gives the page. Product, group and
 * category pages are summed from lines, in memory when the values allow it and otherwise by SQL;
 * employee and supplier pages group documents, and the order page lists them one by one. Both ways
 * of summing lines answer the same requests, so their columns, sort order and totals have to
 * change together. Side records are looked up last, from the ids in the finished rows.
 */
#include "modules/report/import_report.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/grouped_page.hpp"
#include "modules/report/import_line_groups.hpp"
#include "modules/report/record_lookups.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/json_rows.hpp"

namespace mirel {
namespace {

using ImportWords = std::vector<std::string_view>;

// A word added here needs its own branches further down: the sort words and the grouped statement
// treat an actor they do not name as a supplier, and import_side_records gives it an empty array.
constexpr std::array<std::string_view, 6> kImportActors = {"product", "productGroup", "category",
                                                           "order",   "employee",     "supplier"};
constexpr std::string_view kImportGroupSql = R"(COALESCE(p."groupId", t."productId"))";
// The left join keeps a line whose product the shop does not hold: its amounts still count, under
// its own productId for groups and under the null category. An inner join would drop it from page
// and totals.
constexpr std::string_view kImportProductJoin =
    R"( FROM "ImportLines" t LEFT JOIN "Products" p ON p."productId" = t."productId" AND p."shopId" = t."shopId")";

bool reads_lines(std::string_view actor) {
  return actor == "product" || actor == "productGroup" || actor == "category";
}

// Each word is also a column alias in that actor's statement, because the chosen word goes into
// ORDER BY as a quoted name.
ActorSortWords import_sort_words(std::string_view actor) {
  if (reads_lines(actor)) return {{"totalQuantity", "totalNetAmount"}, "totalQuantity"};
  if (actor == "order")
    return {{"totalQuantity", "totalNetAmount", "totalMoneyPay", "totalMoneyRemain", "time"}, "totalQuantity"};
  const ImportWords people = {"totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyPay", "totalMoneyRemain"};
  return {people, actor == "employee" ? "totalQuantity" : "totalNetAmount"};
}

// The line sums totalQuantity, totalNetAmount.
std::string import_line_sums() {
  return fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount")", signed_sum("quantity"),
                     signed_sum("netAmount"));
}
// The document sums totalQuantity, totalNetAmount, totalMoneyPay, totalMoneyRemain.
std::string import_document_sums() {
  // The remainder is taken per document before summing: 100 net with 30 paid adds 70, and a return
  // of 40 with 10 paid adds -30, giving 40. A document with a null moneyPay adds nothing to
  // totalMoneyRemain but still counts in totalNetAmount, so the remainder can differ from the
  // difference of the two sums.
  return fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount", {} AS "totalMoneyPay", )"
                     R"(SUM((t."netAmount" - t."moneyPay") * {}) AS "totalMoneyRemain")",
                     signed_sum("noQuantity"), signed_sum("netAmount"), signed_sum("moneyPay"), kOrderSignSql);
}

// The clauses name columns of t alone, so the same conditions fit ImportLines and ImportOrders,
// both read under that alias. The contact and employee filters narrow every actor's report, not
// just the supplier and employee ones.
WhereBuilder import_report_where(const Session& session, const ImportReportQuery& query) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_between(where, R"(t."time")", query.range.start, query.range.end);
  where_in_ints(where, R"(t."status")", query.statuses);
  if (auto contact = filter_text_value(query.filter, "contactId")) where_eq_text(where, R"(t."contactId")", *contact);
  if (auto employee = filter_text_value(query.filter, "employeeId"))
    where_eq_text(where, R"(t."employeeId")", *employee);
  return where;
}

// The grouped actors' statement (one pass for the page and its totals, see
// grouped_page.hpp).
GroupedPageQuery import_grouped_statement(const ImportReportQuery& query, const std::string& where) {
  const std::string_view actor = query.actor;
  const std::string term = quoted_order_term(query.sort_by, query.sort_type);
  const std::vector<std::string> line_values = {R"(t."quantity")", R"(t."netAmount")"};
  const std::vector<GroupTotal> line_totals = {{"totalQuantity", GroupTotalKind::Sum},
                                               {"totalNetAmount", GroupTotalKind::Sum}};
  if (actor == "product") {
    const std::string sums = fmt::format(
        R"(SUM(t."quantity" * {0}) AS "totalImportQuantity", SUM(t."quantity" * {1}) AS "totalReturnQuantity", )"
        R"(SUM(t."netAmount" * {0}) AS "totalImportNetAmount", SUM(t."netAmount" * {1}) AS "totalReturnNetAmount", )"
        R"({2}, MAX(t."createdAt") AS "maxCreatedAt")",
        kSaleFlagSql, kReturnFlagSql, import_line_sums());
    // COUNT(DISTINCT) skips null, so lines of products A, A, B and one without a product make
    // three groups but a totalGroupBy of 2.
    GroupedPageQuery grouped{sums + R"(, t."productId" AS "productId")", fmt::format(R"( FROM "ImportLines" t{})", where),
                             R"(t."productId")", term + R"(, "maxCreatedAt" DESC)", line_values, {}, "productId",
                             fmt::format(R"(SELECT {}, COUNT(DISTINCT t."productId") AS "totalGroupBy" FROM "ImportLines" t{})",
                                         sums, where)};
    // Kept in the column order of the totals statement: the four split sums, the two signed ones,
    // the newest creation time, the group count.
    for (const char* name : {"totalImportQuantity", "totalReturnQuantity", "totalImportNetAmount", "totalReturnNetAmount"})
      grouped.totals.push_back({name, GroupTotalKind::Sum});
    grouped.totals.insert(grouped.totals.end(), line_totals.begin(), line_totals.end());
    grouped.totals.push_back({"maxCreatedAt", GroupTotalKind::Max});
    grouped.totals.push_back({"totalGroupBy", GroupTotalKind::CountGroups});
    return grouped;
  }
  if (actor == "productGroup" || actor == "category") {
    // The category count adds the null category when a line has none: the
    // number of groups.
    const bool groups = actor == "productGroup";
    const std::string key = groups ? std::string(kImportGroupSql) : std::string(R"(p."categoryId")");
    // NULLS LAST is spelled out for both directions, since SQLite would put nulls first in an
    // ascending sort. Sums of 5, null and 2 come out as 5, 2, null descending and 2, 5, null
    // ascending, as sorts_before orders them.
    const std::string grouped_term = fmt::format(R"("{}" {} NULLS LAST)", query.sort_by, query.sort_type);
    // With categories c1, c2 and null, the distinct count is 2 and the MAX of the null test is 1,
    // giving 3. Over no lines MAX is null, and COALESCE turns it into 0 so that the count stays a
    // number.
    const std::string count =
        groups ? fmt::format("COUNT(DISTINCT {})", key)
               : R"(COUNT(DISTINCT p."categoryId") + COALESCE(MAX(p."categoryId" IS NULL), 0))";
    // Groups with equal sums are ordered by their newest line, which is why maxCreatedAt is
    // selected for them; categories have neither the column nor that second term.
    GroupedPageQuery grouped{
        fmt::format(R"({} AS "{}", {}{})", key, groups ? "groupId" : "categoryId", import_line_sums(),
                    groups ? R"(, MAX(t."createdAt") AS "maxCreatedAt")" : ""),
        fmt::format("{}{}", kImportProductJoin, where), key,
        groups ? grouped_term + R"(, "maxCreatedAt" DESC)" : grouped_term, line_values, line_totals,
        groups ? "groupId" : "categoryId",
        fmt::format(R"(SELECT {}, {} AS "totalGroupBy"{}{})", import_line_sums(), count, kImportProductJoin, where)};
    grouped.totals.push_back({"totalGroupBy", groups ? GroupTotalKind::CountGroups : GroupTotalKind::AllGroups});
    return grouped;
  }
  const std::string_view column = actor == "employee" ? "employeeId" : "contactId";
  // COUNT over a column skips nulls: three documents without an employee form one group whose
  // totalOrder is 0, while their amounts are still summed. Suppliers count orderId instead.
  const std::string sums =
      fmt::format(R"(COUNT(t."{}") AS "totalOrder", {}, MAX(t."createdAt") AS "maxCreatedAt")",
                  actor == "employee" ? "employeeId" : "orderId", import_document_sums());
  return {fmt::format(R"({0}, t."{1}" AS "{1}")", sums, column),
          fmt::format(R"( FROM "ImportOrders" t{})", where),
          fmt::format(R"(t."{}")", column),
          term + R"(, "maxCreatedAt" DESC)",
          {R"(t."noQuantity")", R"(t."netAmount")", R"(t."moneyPay")"},
          {{"totalOrder", GroupTotalKind::Sum},
           {"totalQuantity", GroupTotalKind::Sum},
           {"totalNetAmount", GroupTotalKind::Sum},
           {"totalMoneyPay", GroupTotalKind::Sum},
           {"totalMoneyRemain", GroupTotalKind::Sum},
           {"maxCreatedAt", GroupTotalKind::Max},
           {"totalGroupBy", GroupTotalKind::CountGroups}},
          std::string(column),
          fmt::format(R"(SELECT {0}, COUNT(DISTINCT t."{1}") AS "totalGroupBy" FROM "ImportOrders" t{2})", sums,
                      column, where)};
}

// The documents' page, and on page 0 their totals.
Result<ReportPage> import_order_page(DbConn& conn, const ImportReportQuery& query, const WhereBuilder& where) {
  const std::string conditions = render_where(where.clauses);
  // Nothing is grouped here, so the sign is applied to each row: a return with netAmount 40 shows
  // -40. Sorting goes by these aliases and therefore by the signed values.
  const std::string columns = fmt::format(
      R"(t."orderId" AS "orderId", t."warehouseCode" AS "warehouseCode", t."kindOfOrder" AS "kindOfOrder", )"
      R"(t."time" AS "time", t."changeStatusTime" AS "changeStatusTime", (t."noProduct" * {0}) AS "totalProduct", )"
      R"((t."noQuantity" * {0}) AS "totalQuantity", (t."netAmount" * {0}) AS "totalNetAmount", )"
      R"((t."moneyPay" * {0}) AS "totalMoneyPay", ((t."netAmount" - t."moneyPay") * {0}) AS "totalMoneyRemain")",
      kOrderSignSql);
  auto rows = query_json_rows(conn,
                              fmt::format(R"(SELECT {} FROM "ImportOrders" t{} ORDER BY {}{})", columns, conditions,
                                          quoted_order_term(query.sort_by, query.sort_type),
                                          page_limit_clause(query.page)),
                              where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  ReportPage page{std::move(*rows), std::nullopt};
  if (query.page != 0) return page;
  // An aggregate without GROUP BY gives one row even when no document matches: the sums are then
  // null and totalGroupBy is 0. Each document is its own group, hence COUNT(*).
  auto total = query_json_first_row(
      conn,
      fmt::format(R"(SELECT {} AS "totalProduct", {}, COUNT(*) AS "totalGroupBy" FROM "ImportOrders" t{})",
                  signed_sum("noProduct"), import_document_sums(), conditions),
      where.params);
  if (!total) return std::unexpected(std::move(total.error()));
  page.total = std::move(*total);
  return page;
}

// Line totals of the group actors as numbers (0 over no lines).
Json import_numeric_total(const Json& row) {
  Json total = Json::object();
  for (const char* key : {"totalQuantity", "totalNetAmount", "totalGroupBy"}) total[key] = numeric_field_value(row, key);
  return total;
}

Result<Json> import_side_records(DbConn& conn, const Session& session, const ImportReportQuery& query,
                                 const std::vector<Json>& rows) {
  static const std::vector<FieldName> kProductColumns = {"productId", "productName", "images",     "variantImages",
                                                         "unit",      "unitBase",    "units",      "properties",
                                                         "classifies", "ratioToBaseUnit", "classifyId", "skuCode"};
  if (query.actor == "product") return records_beside_rows(conn, session, rows, "productId", kProductColumns);
  if (query.actor == "productGroup") {
    // A group's row has its productId only once the in-memory path or
    // set_group_representative_product has put it there, so this must run after them. Rows without
    // a product are left out of the lookup but stay in the result.
    std::vector<Json> named;
    for (const Json& row : rows)
      if (row.contains("productId") && !row["productId"].is_null()) named.push_back(row);
    return records_beside_rows(conn, session, named, "productId", kProductColumns);
  }
  if (query.actor == "employee") return records_beside_rows(conn, session, rows, "employeeId", kProductColumns);
  if (query.actor == "supplier") return records_beside_rows(conn, session, rows, "contactId", kProductColumns);
  return Json::array();
}

// The page of the actor: the lines grouped in memory when they qualify
// (import_line_groups.hpp), else the statements; whether it came from memory.
Result<std::pair<ReportPage, bool>> import_page(DbConn& conn, const Session& session, const ImportReportQuery& query,
                                                const WhereBuilder& where) {
  if (query.actor == "order") {
    auto page = import_order_page(conn, query, where);
    if (!page) return std::unexpected(std::move(page.error()));
    return std::pair{std::move(*page), false};
  }
  if (reads_lines(query.actor)) {
    // The outer result and the inner optional mean different things: an error ends the request,
    // while an empty optional sends the same conditions through the statements below. The flag
    // returned with the page tells import_report whether group rows already carry their productId.
    auto in_memory = group_import_lines_in_memory(conn, session, query, where);
    if (!in_memory) return std::unexpected(std::move(in_memory.error()));
    if (*in_memory) return std::pair{std::move(**in_memory), true};
  }
  auto page =
      query_grouped_page(conn, import_grouped_statement(query, render_where(where.clauses)), where.params, query.page);
  if (!page) return std::unexpected(std::move(page.error()));
  return std::pair{std::move(*page), false};
}

}  // namespace

Result<ImportReportQuery> read_import_report_query(std::string actor, const QueryParams& params) {
  auto head = read_actor_report_head(std::move(actor), params, 17, kImportActors, import_sort_words);
  if (!head) return std::unexpected(std::move(head.error()));
  ImportReportQuery query;
  query.actor = std::move(head->actor);
  query.filter = std::move(head->filter);
  query.page = head->page;
  query.sort_type = std::move(head->sort_type);
  query.sort_by = std::move(head->sort_by);
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  // The word is checked even when arrayStatus replaces its list afterwards, so an unknown word is
  // refused either way.
  const std::string* word = params.get("status");
  if (!word || word->empty() || *word == "completed") query.statuses = {1, 7};
  else if (*word == "received") query.statuses = {1};
  else if (*word == "processing") query.statuses = {2};
  else return fail_validate();
  // With status "processing" the list is first {2}; an arrayStatus read as {1} then makes it {1}.
  // Only the head is compared with 17, and a match drops the rest of the list. The emptiness test
  // has to come first, because front() on an empty vector is undefined.
  if (auto given = query.filter.find("arrayStatus"); given != query.filter.end() && given->is_array()) {
    query.statuses = read_status_integers(*given);
    if (!query.statuses.empty() && query.statuses.front() == 17) query.statuses = {1, 7};
  }
  return query;
}

Result<Json> import_report(DbConn& conn, const Session& session, const ImportReportQuery& query) {
  const WhereBuilder where = import_report_where(session, query);
  auto paged = import_page(conn, session, query, where);
  if (!paged) return std::unexpected(std::move(paged.error()));
  ReportPage* page = &paged->first;
  // The lines grouped in memory name each group's product themselves.
  if (query.actor == "productGroup" && !paged->second) {
    if (auto set = set_group_representative_product(conn, page->rows, where, "ImportLines"); !set)
      return std::unexpected(std::move(set.error()));
  }
  Json total;
  if (page->total) {
    const bool numeric = query.actor == "productGroup" || query.actor == "category";
    total = numeric ? import_numeric_total(*page->total) : std::move(*page->total);
  }
  // Has to come before the rows are moved into the body below, and after the group rows have been
  // given their products.
  auto array = import_side_records(conn, session, query, page->rows);
  if (!array) return std::unexpected(std::move(array.error()));
  Json body = Json::object();
  body["result"] = Json(std::move(page->rows));
  body["array"] = std::move(*array);
  body["total"] = std::move(total);
  return body;
}

}  // namespace mirel
