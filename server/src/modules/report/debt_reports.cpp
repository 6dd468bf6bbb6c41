/*
 * Answers the goods-debt and money-debt reports in two steps: a read function turns request
 * parameters into a DebtReportQuery, and a report function builds the WHERE, runs the statements
 * and joins the looked-up records. Both reports share the range, sort, page and filter handling,
 * and both compute totals on page 0 only. The money-debt report per contact first tries the
 * in-memory grouping and runs its own SQL when that gives no answer. Column names are spliced into
 * the SQL text, so the checks on actor and sort word must come before the statements are built.
 */
#include "modules/report/debt_reports.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>
#include <utility>
#include <vector>

#include "http/query_readers.hpp"
#include "modules/report/debt_contact_groups.hpp"
#include "modules/report/record_lookups.hpp"
#include "modules/report/product_lookup.hpp"
#include "text/values.hpp"
#include "store/json_rows.hpp"

namespace mirel {
namespace {

// Only live entries count; entries written before the flag existed are live.
constexpr std::string_view kLiveEntrySql = R"(COALESCE(t."aliveStatus", 1) = 1)";
// Types 2 and 11 count as out, 1 and 22 as in, and other types add 0. With 10 of type 1, 4 of type
// 2 and 5 of type 33, in is 10, out is 4 and change is 6. The change repeats both sums because a
// select list cannot refer to its own aliases.
constexpr std::string_view kGoodsDebtSums =
    R"(SUM(CASE WHEN t."type" IN (2, 11) THEN t."amount" ELSE 0 END) AS "out", )"
    R"(SUM(CASE WHEN t."type" IN (1, 22) THEN t."amount" ELSE 0 END) AS "in", )"
    R"(SUM(CASE WHEN t."type" IN (1, 22) THEN t."amount" ELSE 0 END) - )"
    R"(SUM(CASE WHEN t."type" IN (2, 11) THEN t."amount" ELSE 0 END) AS "change")";
// These aliases are also the sort words of the contact report and the member names built by
// debt_contact_groups, so a rename has to be made in all three places. COUNT skips entries whose
// payBookId is null.
constexpr std::string_view kContactDebtSums =
    R"(COUNT(t."payBookId") AS "totalTransaction", SUM(t."amount") AS "totalAmount", SUM(t."paid") AS "totalPaid", )"
    R"(SUM(t."remain") AS "totalRemain", MAX(t."time") AS "lastTime")";
constexpr std::array<std::int64_t, 6> kPayBookTypes = {1, 2, 11, 22, 33, 44};

// Each key becomes a column name in the SQL text, so callers pass fixed literals, not request
// text. A key without a filter value adds no condition.
void narrow_by_filter(WhereBuilder& where, const Json& filter, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (auto value = filter_text_value(filter, key)) where_eq_text(where, fmt::format(R"(t."{}")", key), *value);
}

// `total` is present on every page; it is null on pages after the first.
Json debt_answer(std::vector<Json> rows, Json array, Json total) {
  Json body = Json::object();
  body["result"] = Json(std::move(rows));
  body["array"] = std::move(array);
  body["total"] = std::move(total);
  return body;
}

// The rows of the page, then the totals on page 0.
Result<std::pair<std::vector<Json>, Json>> debt_page(DbConn& conn, const std::string& rows_sql,
                                                     const std::string& total_sql, const WhereBuilder& where,
                                                     std::int64_t page) {
  // Both statements bind the same where.params, so they must hold the same marks in the same
  // order.
  auto rows = query_json_rows(conn, rows_sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json total;
  if (page == 0) {
    auto first = query_json_first_row(conn, total_sql, where.params);
    if (!first) return std::unexpected(std::move(first.error()));
    total = std::move(*first);
  }
  return std::pair{std::move(*rows), std::move(total)};
}

// Accepts whole numbers from kPayBookTypes; 2.5 fails the trunc test, and so would a NaN, which is
// unequal to itself.
Result<std::int64_t> read_pay_book_type(const QueryParams& params) {
  const std::string* text = params.get("type");
  if (!text || text->empty()) return std::int64_t{2};
  auto number = parse_decimal_number(trim_unicode_whitespace(*text));
  if (!number || std::trunc(*number) != *number) return fail_validate();
  // Clamping comes before the cast because converting a double outside the int64 range is
  // undefined. A huge value such as 1e30 becomes 1000000, which is not in the list and is still
  // refused.
  const auto type = static_cast<std::int64_t>(std::clamp(*number, -1e6, 1e6));
  if (std::ranges::find(kPayBookTypes, type) == kPayBookTypes.end()) return fail_validate();
  return type;
}

// The range, sortType, page and filter both reports read.
Status read_debt_common(const QueryParams& params, DebtReportQuery& query) {
  // The first bad parameter ends the reading, so with several bad ones the range is reported
  // before the sort type and the page.
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  auto sort_type = read_sort_type(params);
  if (!sort_type) return std::unexpected(std::move(sort_type.error()));
  query.sort_type = std::move(*sort_type);
  auto page = read_page_param(params);
  if (!page) return std::unexpected(std::move(page.error()));
  query.page = *page;
  return {};
}

// The contact report of an unfiltered range from the debts' covering index
// (debt_contact_groups.hpp); std::nullopt for a filter (its statements read
// the contact's own entries) or when the entries do not qualify.
Result<std::optional<std::pair<std::vector<Json>, Json>>> contacts_in_memory(DbConn& conn, const Session& session,
                                                                             const DebtReportQuery& query,
                                                                             const std::string& sort_by) {
  for (const char* key : {"employeeId", "contactId"})
    if (filter_text_value(query.filter, key)) return std::nullopt;
  // Takes every sort type other than "ASC" as descending, as the one-by-one statement below does.
  return debt_contact_groups(conn, {.shop_id = session.shopId,
                                    .type = query.type,
                                    .start = query.range.start,
                                    .end = query.range.end,
                                    .sort_by = sort_by,
                                    .ascending = query.sort_type == "ASC",
                                    .page = query.page});
}

}  // namespace

// The actor is checked here, before anything else, because goods_debt_report turns it into a
// column name without checking it again.
Result<DebtReportQuery> read_goods_debt_query(std::string actor, const QueryParams& params) {
  if (actor != "contact" && actor != "product" && actor != "employee") return fail_validate();
  DebtReportQuery query;
  query.actor = std::move(actor);
  if (auto common = read_debt_common(params, query); !common) return std::unexpected(std::move(common.error()));
  static constexpr std::array<std::string_view, 3> kWords = {"in", "out", "change"};
  // The allowed words are the aliases of kGoodsDebtSums, so the chosen one can be used directly in
  // ORDER BY.
  auto sort_by = read_sort_by(params, kWords, "change");
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  query.sort_by = std::move(*sort_by);
  query.filter = read_filter_param(params, Json{{"contactId", nullptr}, {"employeeId", nullptr}});
  return query;
}

Result<Json> goods_debt_report(DbConn& conn, const Session& session, const DebtReportQuery& query) {
  // "product" gives productId. The name goes into the SQL as it stands, so the query has to come
  // from read_goods_debt_query.
  const std::string column = query.actor + "Id";
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_between(where, R"(t."time")", query.range.start, query.range.end);
  narrow_by_filter(where, query.filter, {"contactId", "employeeId"});
  where_raw(where, kLiveEntrySql, {});
  // Rendered once all clauses are added; a clause added later would be missing from both
  // statements while its value would still be bound.
  const std::string conditions = render_where(where.clauses);
  // COUNT(DISTINCT) ignores null, while GROUP BY makes a group of it: entries of contacts A, B and
  // of no contact give three rows and a totalGroupBy of 2.
  auto page = debt_page(
      conn,
      fmt::format(R"(SELECT {0}, t."{1}" AS "{1}" FROM "DebtGoods" t{2} GROUP BY t."{1}" ORDER BY {3}{4})",
                  kGoodsDebtSums, column, conditions, quoted_order_term(query.sort_by, query.sort_type),
                  page_limit_clause(query.page)),
      fmt::format(R"(SELECT {}, COUNT(DISTINCT t."{}") AS "totalGroupBy" FROM "DebtGoods" t{})", kGoodsDebtSums,
                  column, conditions),
      where, query.page);
  if (!page) return std::unexpected(std::move(page.error()));
  // Only the ids on this page are looked up. They are collected before the rows are moved into the
  // answer.
  const std::vector<Json> ids = collect_field_values(page->first, column);
  // The initial empty list is replaced in every branch; the last branch takes any actor other than
  // contact or employee as product.
  Result<std::vector<Json>> records = std::vector<Json>{};
  if (query.actor == "contact") records = load_contact_names(conn, session.shopId, ids);
  else if (query.actor == "employee") records = load_employee_names(conn, session, ids);
  else records = load_products_by_ids(conn, session.shopId, "productId", ids,
                                      std::vector<FieldName>{"productId", "productName", "properties", "unitId", "skuCode"});
  if (!records) return std::unexpected(std::move(records.error()));
  return debt_answer(std::move(page->first), Json(std::move(*records)), std::move(page->second));
}

Result<DebtReportQuery> read_money_debt_query(std::string actor, const QueryParams& params) {
  DebtReportQuery query;
  auto type = read_pay_book_type(params);
  if (!type) return std::unexpected(std::move(type.error()));
  query.type = *type;
  if (auto common = read_debt_common(params, query); !common) return std::unexpected(std::move(common.error()));
  query.filter = read_filter_param(params, Json{{"contactId", nullptr}, {"employeeId", nullptr}});
  query.actor = std::move(actor);
  // The allowed sort words depend on the actor, which money_debt_report checks, so the parameters
  // are kept for it to read sortBy then.
  query.params = params;
  return query;
}

Result<Json> money_debt_report(DbConn& conn, const Session& session, const DebtReportQuery& query) {
  if (query.actor != "transaction" && query.actor != "contact") return fail_validate();
  const bool one_by_one = query.actor == "transaction";
  static constexpr std::array<std::string_view, 4> kEntryWords = {"time", "amount", "paid", "remain"};
  static constexpr std::array<std::string_view, 5> kContactWords = {"lastTime", "totalTransaction", "totalAmount",
                                                                    "totalPaid", "totalRemain"};
  // Entry words are columns of PayBooks and contact words are aliases of kContactDebtSums. Each
  // list fits only its own statement, and the word read here is placed in the SQL text.
  auto sort_by = one_by_one ? read_sort_by(query.params, kEntryWords, "time")
                            : read_sort_by(query.params, kContactWords, "lastTime");
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", session.shopId);
  where_eq_int(where, R"(t."type")", query.type);
  where_raw(where, kLiveEntrySql, {});
  where_between(where, R"(t."time")", query.range.start, query.range.end);
  narrow_by_filter(where, query.filter, {"employeeId", "contactId"});
  const std::string conditions = render_where(where.clauses);
  const std::string limit = page_limit_clause(query.page);
  Result<std::pair<std::vector<Json>, Json>> page = std::pair<std::vector<Json>, Json>{};
  if (one_by_one) {
    // totalGroupBy counts the entries with an id here, since nothing is grouped. The NULLS clauses
    // are written out because SQLite by default puts nulls first under ASC and last under DESC.
    page = debt_page(
        conn,
        fmt::format(R"(SELECT t."payBookId" AS "payBookId", t."time" AS "time", t."type" AS "type", )"
                    R"(t."contactId" AS "contactId", t."amount" AS "amount", t."paid" AS "paid", t."remain" AS "remain", )"
                    R"(t."note" AS "note", t."aliveStatus" AS "aliveStatus" FROM "PayBooks" t{} ORDER BY t."{}" {}{})",
                    conditions, *sort_by, query.sort_type == "ASC" ? "ASC NULLS LAST" : "DESC NULLS FIRST", limit),
        fmt::format(R"(SELECT SUM(t."amount") AS "totalAmount", SUM(t."paid") AS "totalPaid", )"
                    R"(SUM(t."remain") AS "totalRemain", COUNT(t."payBookId") AS "totalGroupBy" FROM "PayBooks" t{})",
                    conditions),
        where, query.page);
  } else if (auto grouped = contacts_in_memory(conn, session, query, *sort_by); !grouped || *grouped) {
    // This branch is entered with an error or with an answer; an empty optional goes on to the
    // statements below. The error has to be handled first, because dereferencing a failed result
    // is undefined.
    if (!grouped) return std::unexpected(std::move(grouped.error()));
    page = std::move(**grouped);
  } else {
    // Has to give the same rows and totals as debt_contact_groups, so a change to the conditions,
    // columns or order belongs in both.
    page = debt_page(
        conn,
        fmt::format(R"(SELECT {}, t."contactId" AS "contactId" FROM "PayBooks" t{} GROUP BY t."contactId" ORDER BY {}{})",
                    kContactDebtSums, conditions, quoted_order_term(*sort_by, query.sort_type), limit),
        fmt::format(R"(SELECT {}, COUNT(DISTINCT t."contactId") AS "totalGroupBy" FROM "PayBooks" t{})",
                    kContactDebtSums, conditions),
        where, query.page);
  }
  if (!page) return std::unexpected(std::move(page.error()));
  Json array = Json::array();
  if (!one_by_one) {
    // Names are loaded only for the contacts on this page; the one-by-one report keeps its empty
    // array.
    auto contacts = load_contact_names(conn, session.shopId, collect_field_values(page->first, "contactId"));
    if (!contacts) return std::unexpected(std::move(contacts.error()));
    array = Json(std::move(*contacts));
  }
  return debt_answer(std::move(page->first), std::move(array), std::move(page->second));
}

}  // namespace mirel
