/*
 * Reads the parameters of the advanced sales report and answers it with one page of sales grouped
 * by the requested actor. The filter is turned into subqueries on products, contacts and lines,
 * and these into one set of conditions, at line level for the line actors and at order level for
 * the others. The actor then picks the path: time periods, product groups and categories have
 * their own, and the rest share one dispatch that may add the records named by the rows.
 * Successful paths end in the same result, array and total body, and a database error is passed on
 * as it came.
 */
#include "modules/report/profit_advance.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>
#include <string_view>
#include <utility>

#include "http/query_readers.hpp"
#include "modules/report/line_groups.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/record_lookups.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/sql_conditions.hpp"

namespace mirel {
namespace {

using Keys = std::vector<std::string_view>;

// The sort words offered to read_sort_by whatever the actor is. Which of them the actor can really
// sort by is settled afterwards with advance_sort_keys.
constexpr std::array<std::string_view, 10> kAdvanceSortWords = {
    "totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay", "totalMoneyRemain",
    "totalProduct",  "totalOrder",     "totalCustomer",    "time",          "timeNormal"};
// An actor outside this list fails validation. One added here also needs its sort keys and a
// branch in profit_sale_advance, whose last branch treats whatever is left as a line actor.
constexpr std::array<std::string_view, 14> kAdvanceActors = {
    "date",     "hour",         "weekday", "monthday", "month",        "order",        "customer",
    "employee", "orderType",    "groupContact", "product", "lineEmployee", "productGroup", "category"};
// In the categoryIds filter this word selects products without a category. The totals statement of
// products_grouped spells the same word out in its SQL, so the two have to change together.
constexpr std::string_view kNullCategory = "__null__";

bool is_time_actor(std::string_view actor) {
  return actor == "date" || actor == "hour" || actor == "weekday" || actor == "monthday" || actor == "month";
}
// These actors group single sell lines, so their conditions use the line's orderStatus, and a
// product filter tests the line's own productId.
bool is_line_actor(std::string_view actor) {
  return actor == "product" || actor == "lineEmployee" || actor == "productGroup" || actor == "category";
}

// The actor's sort keys, the first being the fallback.
Keys advance_sort_keys(std::string_view actor) {
  // Some keys exist for one kind of actor only: totalProduct and time for orders, totalCustomer
  // for contact groups, timeNormal for time periods.
  if (actor == "order")
    return {"totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay", "totalMoneyRemain", "totalProduct",
            "time"};
  if (is_line_actor(actor)) return {"totalQuantity", "totalNetAmount", "totalMoneyProfit"};
  if (actor == "groupContact")
    return {"totalCustomer", "totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay",
            "totalMoneyRemain"};
  if (is_time_actor(actor))
    return {"timeNormal", "totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay",
            "totalMoneyRemain"};
  return {"totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyProfit", "totalMoneyPay", "totalMoneyRemain"};
}

const Json* non_empty_array(const Json& filter, std::string_view key) {
  return nonempty_array_member(filter, key);
}

// The statuses of the report: a non-empty arrayStatus read as a status
// list (possibly empty), else the status word's.
std::vector<std::int64_t> report_statuses(const ProfitAdvanceQuery& query) {
  // The reader seeds arrayStatus with a default, so the status word decides only when the
  // request's filter replaces that default with something other than a non-empty array.
  if (const Json* statuses = non_empty_array(query.filter, "arrayStatus")) return read_status_list(*statuses);
  return query.word_statuses;
}

// Gives an empty view when timeType is missing or not text. Otherwise the view points into
// `filter`, which must outlive it.
std::string_view filter_time_type(const Json& filter) {
  auto it = filter.find("timeType");
  return it != filter.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : "";
}

// The product (P), contact (C) and line (L) subqueries of the filter.
struct SaleSubqueries {
  // Set when groupIds or categoryIds is a non-empty array; `lines` is set in exactly the same
  // cases, as it is built around this one.
  std::optional<WhereBuilder> products;
  std::optional<WhereBuilder> contacts;
  std::optional<WhereBuilder> lines;
};

// SQL's IN never matches NULL, so the null word is taken out of the list and becomes an IS NULL
// test. For example, ["a", "__null__"] binds the one value "a" and adds the test for NULL beside
// it.
void add_category_clause(WhereBuilder& where, const Json& category_ids) {
  std::vector<Json> named;
  bool with_null = false;
  for (const Json& id : category_ids) {
    if (id.is_string() && id.get_ref<const std::string&>() == kNullCategory)
      with_null = true;
    else
      named.push_back(id);
  }
  if (!with_null) {
    where_in_values(where, R"("categoryId")", named);
  } else if (named.empty()) {
    where_raw(where, R"("categoryId" IS NULL)", {});
  } else {
    // One mark is written for each value pushed, in the same order, so two named ids give "?,?"
    // and two bound values.
    std::vector<SqlValue> values;
    std::string marks;
    for (const Json& id : named) {
      marks += marks.empty() ? "?" : ",?";
      values.push_back(json_to_sql_value(id));
    }
    where_raw_owned(where, fmt::format(R"("categoryId" IN ({}) OR "categoryId" IS NULL)", marks), std::move(values));
  }
}

// `head` leaves a parenthesis open, which is closed here after `tail`. `where` needs at least one
// clause, or nothing would follow WHERE; the callers' builders each start with the shopId test.
std::string in_subquery(std::string_view head, const WhereBuilder& where, std::string_view tail = "") {
  return fmt::format("{} WHERE {}{})", head, join_clauses_and(where.clauses), tail);
}

SaleSubqueries build_sale_subquery_filters(const std::string& shop_id, const ProfitAdvanceQuery& query) {
  SaleSubqueries subs;
  const Json* group_ids = non_empty_array(query.filter, "groupIds");
  const Json* category_ids = non_empty_array(query.filter, "categoryIds");
  if (group_ids || category_ids) {
    WhereBuilder products;
    where_eq_text(products, R"("shopId")", shop_id);
    if (group_ids) where_in_values(products, R"("groupId")", *group_ids);
    if (category_ids) add_category_clause(products, *category_ids);
    subs.products = std::move(products);
  }
  if (const Json* contact_groups = non_empty_array(query.filter, "groupContactIds")) {
    WhereBuilder contacts;
    where_eq_text(contacts, R"("shopId")", shop_id);
    where_in_values(contacts, R"("groupId")", *contact_groups);
    subs.contacts = std::move(contacts);
  }
  if (subs.products) {
    WhereBuilder lines;
    where_eq_text(lines, R"("shopId")", shop_id);
    // The product subquery is nested inside the line subquery. Its parameters travel with the
    // clause, so that the bound values keep the order of the placeholders, between the shop id and
    // the time range.
    where_raw_owned(lines, in_subquery(R"("productId" IN (SELECT "productId" FROM "Products")", *subs.products),
                    subs.products->params);
    where_between(lines, filter_time_type(query.filter) == "changeStatusTime" ? R"("changeStatusTime")" : R"("time")",
                  query.range.start, query.range.end);
    if (non_empty_array(query.filter, "arrayStatus")) {
      // An arrayStatus from which no status can be read adds no status condition to this subquery,
      // so lines of every status match it.
      auto statuses = report_statuses(query);
      if (!statuses.empty()) where_in_ints(lines, R"("orderStatus")", statuses);
    } else {
      where_in_ints(lines, R"("orderStatus")", query.word_statuses);
    }
    subs.lines = std::move(lines);
  }
  return subs;
}

// Fills the conditions for either level; `lines_level` has to agree with the table the actor's
// query reads, since the status column and the subqueries differ between the two.
SaleConditions build_sale_report_conditions(const std::string& shop_id, const ProfitAdvanceQuery& query,
                                            const SaleSubqueries& subs, bool lines_level) {
  SaleConditions c;
  c.shop_id = shop_id;
  c.status_column = lines_level ? "orderStatus" : "statusOfOrder";
  c.statuses = report_statuses(query);
  const std::string_view type = filter_time_type(query.filter);
  // A timeType that is neither of the two known words falls back by level: orders go by
  // changeStatusTime, lines by time. With "time" or "changeStatusTime" both levels follow the
  // word.
  const bool by_change = type == "changeStatusTime" || (type != "time" && !lines_level);
  c.clock = by_change ? "changeStatusTime" : "time";
  c.start = query.range.start;
  c.end = query.range.end;
  if (auto contact = filter_text_value(query.filter, "contactId")) c.persons.emplace_back("contactId", *contact);
  if (auto employee = filter_text_value(query.filter, "employeeId")) c.persons.emplace_back("employeeId", *employee);
  if (const Json* kinds = non_empty_array(query.filter, "kindOfOrders")) c.kinds.assign(kinds->begin(), kinds->end());
  // At order level a product filter keeps the orders that have at least one matching line. The
  // GROUP BY goes inside the parenthesis and reduces the subquery to one row per order.
  if (!lines_level && subs.lines)
    where_raw_owned(c.subqueries, in_subquery(R"(t."orderId" IN (SELECT "orderId" FROM "SellLines")", *subs.lines, R"( GROUP BY "orderId")"),
                    subs.lines->params);
  // At line level each row is itself a line, so its product is tested directly and the line
  // subquery is not used.
  if (lines_level && subs.products)
    where_raw_owned(c.subqueries, in_subquery(R"(t."productId" IN (SELECT "productId" FROM "Products")", *subs.products),
                    subs.products->params);
  if (subs.contacts)
    where_raw_owned(c.subqueries, in_subquery(R"(t."contactId" IN (SELECT "contactId" FROM "Contacts")", *subs.contacts),
                    subs.contacts->params);
  return c;
}

// An absent total becomes null, so the body has its three keys on every page.
Json advance_answer(Json result, Json array, std::optional<Json> total) {
  Json body = Json::object();
  body["result"] = std::move(result);
  body["array"] = std::move(array);
  body["total"] = total ? std::move(*total) : Json();
  return body;
}

Json rows_json(std::vector<Json> rows) { return Json(std::move(rows)); }

// The product records of the page's representative products (non-empty ids).
Result<Json> representative_products(DbConn& conn, const Session& session, const std::vector<Json>& rows) {
  // Rows whose productId is null, not text or empty are passed over, and a page with none left
  // runs no query. The shop's own id among them brings in the built-in repair product.
  std::vector<Json> ids;
  for (const Json& id : collect_field_values(rows, "productId"))
    if (id.is_string() && !id.get_ref<const std::string&>().empty()) ids.push_back(id);
  if (ids.empty()) return Json::array();
  auto products = load_products_by_ids(conn, session.shopId, "productId", ids,
                                       std::vector<FieldName>{"productId", "productName", "classifyId", "classifies"});
  if (!products) return std::unexpected(std::move(products.error()));
  return Json(std::move(*products));
}

// The totals row of the product groups' and categories' page, each sum 0
// over no line.
Json product_group_totals(const Json& row) {
  Json sums_row = Json::object();
  for (const char* key : {"totalQuantity", "totalNetAmount", "totalGroupBy", "totalMoneyProfit"})
    sums_row[key] = numeric_field_value(row, key);
  return sums_row;
}

// The lines joined to their products, grouped by product group or category:
// in memory from one read of the lines and one of the catalogue where they
// qualify (line_groups.hpp), else by the statements.
Result<Json> products_grouped(DbConn& conn, const Session& session, const ProfitAdvanceQuery& query,
                              const WhereBuilder& where, const SaleQuery& sale) {
  const bool by_group = query.actor == "productGroup";
  if (!sale.range_column().empty()) {
    // Three outcomes: an error ends the request, a page is the answer, and an empty optional means
    // the lines do not qualify and the statements below must do the work.
    auto page = group_product_lines_in_memory(conn, session.shopId, sale,
                                              by_group ? ProductKey::Group : ProductKey::Category, query.sort_by,
                                              query.sort_type == "ASC");
    if (!page) return std::unexpected(std::move(page.error()));
    if (*page) {
      Json array = Json::array();
      if (by_group) {
        // These rows already carry the productId of their group's newest line, so the
        // representative needs no further query before its record is loaded.
        auto products = representative_products(conn, session, (*page)->rows);
        if (!products) return std::unexpected(std::move(products.error()));
        array = std::move(*products);
      }
      std::optional<Json> total;
      if ((*page)->total) total = product_group_totals(*(*page)->total);
      return advance_answer(rows_json(std::move((*page)->rows)), std::move(array), std::move(total));
    }
  }
  // The LEFT JOIN keeps lines whose product is no longer in the catalogue, so their amounts still
  // count. This text carries the placeholders for the rows and the totals statement alike, which
  // is why both bind where.params.
  const std::string from = fmt::format(
      R"( FROM "SellLines" t LEFT JOIN "Products" p ON p."productId" = t."productId" AND p."shopId" = t."shopId"{})",
      render_where(where.clauses));
  const std::string sums = fmt::format(R"({} AS "totalQuantity", {} AS "totalNetAmount", {} AS "totalMoneyProfit")",
                                       signed_sum("quantity"), signed_sum("netAmount"), signed_sum("moneyProfit"));
  // A column name cannot be bound, so sort_by is written into the SQL and has to be one of the
  // actor's sort keys, as read_profit_advance_query leaves it. Groups whose sum is NULL come last
  // in either direction.
  const std::string order = fmt::format(R"("{}" {} NULLS LAST)", query.sort_by, query.sort_type);
  // A product without a group stands as a group of its own: lines of product "p1" with a null
  // groupId are grouped under "p1". Lines without a category share one null key instead.
  const std::string group_key = by_group ? R"(COALESCE(p."groupId", t."productId"))" : R"(p."categoryId")";
  const std::string rows_sql =
      by_group ? fmt::format(R"(SELECT {} AS "groupId", {}, MAX(t."createdAt") AS "maxCreatedAt"{} GROUP BY {})"
                             R"( ORDER BY {}, MAX(t."createdAt") DESC{})",
                             group_key, sums, from, group_key, order, page_limit_clause(query.page))
               : fmt::format(R"(SELECT {} AS "categoryId", {}{} GROUP BY {} ORDER BY {}{})", group_key, sums, from,
                             group_key, order, page_limit_clause(query.page));
  auto rows = query_json_rows(conn, rows_sql, where.params);
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json array = Json::array();
  if (by_group) {
    // The statement selects no productId, so this must run before representative_products, which
    // collects that field from the rows.
    if (auto set = set_group_representative_product(conn, *rows, where, "SellLines"); !set)
      return std::unexpected(std::move(set.error()));
    auto products = representative_products(conn, session, *rows);
    if (!products) return std::unexpected(std::move(products.error()));
    array = std::move(*products);
  }
  std::optional<Json> total;
  // Totals are computed for the first page only; later pages answer null.
  if (query.page == 0) {
    // COUNT(DISTINCT) skips NULL, hence the word put in place of a null category: lines in
    // categories A, B and none count as 3 groups, not 2.
    const std::string total_sql = fmt::format(
        R"(SELECT COALESCE({}, 0) AS "totalQuantity", COALESCE({}, 0) AS "totalNetAmount", )"
        R"(COALESCE({}, 0) AS "totalMoneyProfit", COUNT(DISTINCT {}) AS "totalGroupBy"{})",
        signed_sum("quantity"), signed_sum("netAmount"), signed_sum("moneyProfit"),
        by_group ? group_key : std::string(R"(COALESCE(p."categoryId", '__null__'))"), from);
    auto row = query_json_first_row(conn, total_sql, where.params);
    if (!row) return std::unexpected(std::move(row.error()));
    total = product_group_totals(*row);
  }
  return advance_answer(rows_json(std::move(*rows)), std::move(array), std::move(total));
}

}  // namespace

// Parameters are checked in a fixed order, so with several bad ones the first in that order
// decides the error returned.
Result<ProfitAdvanceQuery> read_profit_advance_query(const QueryParams& params) {
  ProfitAdvanceQuery query;
  const std::string* actor = params.get("actor");
  if (!actor || std::ranges::find(kAdvanceActors, std::string_view(*actor)) == kAdvanceActors.end())
    return fail_validate();
  query.actor = *actor;
  auto range = read_time_range(params);
  if (!range) return std::unexpected(std::move(range.error()));
  query.range = std::move(*range);
  const std::string* status = params.get("status");
  auto statuses = read_status_param(status && !status->empty() ? std::string_view(*status) : "completed");
  if (!statuses) return std::unexpected(std::move(statuses.error()));
  query.word_statuses = std::move(*statuses);
  auto sort_type = read_sort_type(params);
  if (!sort_type) return std::unexpected(std::move(sort_type.error()));
  query.sort_type = std::move(*sort_type);
  auto page = read_page_param(params);
  if (!page) return std::unexpected(std::move(page.error()));
  query.page = *page;
  // totalNetAmount is among the sort keys of every actor, so this default never triggers the
  // fallback below.
  auto sort_by = read_sort_by(params, kAdvanceSortWords, "totalNetAmount");
  if (!sort_by) return std::unexpected(std::move(sort_by.error()));
  const Keys keys = advance_sort_keys(query.actor);
  // A known word that the actor lacks is not an error: "time" with the actor "category" sorts by
  // totalQuantity, the first of its keys.
  query.sort_by = std::ranges::find(keys, std::string_view(*sort_by)) == keys.end() ? std::string(keys.front())
                                                                                       : std::move(*sort_by);
  // Defaults that the request's filter overrides key by key, each value replaced whole and not
  // merged. A filter holding only contactId therefore keeps both defaults.
  query.filter = Json{{"arrayStatus", Json::array({57})}, {"timeType", "time"}};
  const Json given = read_filter_param(params, Json::object());
  for (auto it = given.begin(); it != given.end(); ++it) query.filter[it.key()] = it.value();
  auto offset = read_client_gmt_offset(params, 0.0);
  if (!offset) return std::unexpected(std::move(offset.error()));
  query.client_gmt_offset = *offset;
  return query;
}

Result<Json> profit_sale_advance(DbConn& conn, const Session& session, const ProfitAdvanceQuery& query) {
  const std::string_view actor = query.actor;
  const SaleSubqueries subs = build_sale_subquery_filters(session.shopId, query);
  SaleConditions conditions = build_sale_report_conditions(session.shopId, query, subs, is_line_actor(actor));
  // Time periods are the only actors that use the client's offset, and they work from the
  // conditions directly, before these are moved away below.
  if (is_time_actor(actor)) {
    auto page = query_time_actor_rows(conn, conditions, actor, query.filter, query.sort_by, query.sort_type, query.page,
                                      query.client_gmt_offset);
    if (!page) return std::unexpected(std::move(page.error()));
    return advance_answer(rows_json(std::move(page->rows)), Json::array(), std::move(page->total));
  }
  // Has to be built before the next line moves the conditions into the sale query.
  // products_grouped needs both forms, `where` for its statements and `sale` for the path in
  // memory.
  const WhereBuilder where = sale_where(conditions);
  const SaleQuery sale = make_sale_query(std::move(conditions), sale_term(query.sort_by, query.sort_type), query.page);
  if (actor == "productGroup" || actor == "category") return products_grouped(conn, session, query, where, sale);
  Result<ReportPage> page = ReportPage{};
  // Names the field whose records go into `array`; left empty, as for orders, order types and
  // contact groups, it leaves that array empty.
  std::string side_key;
  if (actor == "order") {
    page = query_order_rows(conn, sale);
  } else if (actor == "customer" || actor == "employee") {
    side_key = actor == "customer" ? "contactId" : "employeeId";
    page = query_order_person_rows(conn, sale, side_key);
  } else if (actor == "orderType") {
    page = query_order_type_rows(conn, sale);
  } else if (actor == "groupContact") {
    page = query_group_contact_rows(conn, sale, true);
  } else {
    // Only "product" and "lineEmployee" get this far, the other actors having been handled above.
    side_key = actor == "product" ? "productId" : "employeeId";
    page = query_line_rows(conn, sale, side_key, actor == "product" ? LineSums::SellAndReturn : LineSums::QuantityOnly);
  }
  if (!page) return std::unexpected(std::move(page.error()));
  Json array = Json::array();
  if (!side_key.empty()) {
    // Reads the ids from the page's rows, so it must come before the rows are moved into the
    // answer.
    auto records = records_beside_rows(conn, session, page->rows, side_key,
                                       {"productId", "productName", "unit", "unitBase", "units", "properties",
                                        "ratioToBaseUnit", "classifyId", "skuCode"});
    if (!records) return std::unexpected(std::move(records.error()));
    array = std::move(*records);
  }
  return advance_answer(rows_json(std::move(page->rows)), std::move(array), std::move(page->total));
}

}  // namespace mirel
