/*
 * Reads the request body into a checked ActivityRequest, then answers it by gathering one shop's
 * rows and handing them to build_activity_rows. activity_report drives the second half: shop row,
 * label lookups, period check, sources, rows, heading. The loaders fill separate lists of one
 * shared ActivitySources, and the pay-book map is built last because it starts from the finished
 * pay-book and cash-book lists. An error from a step ends the report, so a partial answer does not
 * go out.
 */
#include "modules/report/activity_request.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "modules/report/activity_timeline.hpp"
#include "modules/report/query_kit.hpp"
#include "shop/shop_record.hpp"
#include "store/metadata.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Ids bound into one IN list, so the parameters of a statement stay bounded however many ids a
// period gives: 1201 ids go out as queries of 500, 500 and 201.
constexpr std::size_t kInListChunk = 500;
constexpr const char* kTooLarge = "Dữ liệu quá lớn, vui lòng thu hẹp khoảng thời gian";
// Needs the aliases pb and c that kPayBookJoin sets, so the two are used together. COALESCE passes
// over a null name only: a pay book's own contactName wins even when empty.
constexpr const char* kPayBookColumns =
    R"(pb."payBookId", pb."employeeId", pb."contactId", pb."amount", pb."time", pb."type", pb."note", )"
    R"(pb."typeOfMoneyId", pb."referFromId", pb."referFromName", COALESCE(pb."contactName", c."fullName") AS "contactName")";
constexpr const char* kPayBookJoin =
    R"( FROM "PayBooks" pb LEFT JOIN "Contacts" c ON c."contactId" = pb."contactId" AND c."shopId" = pb."shopId")";
// One row above kActivitySourceLimit, written out as text: a source that returns 5001 rows shows
// that there were more than the 5000 allowed. Change both numbers together; a limit of 5000 here
// would cut the rows silently and the size check would not trip.
const std::string kSourceLimit = " LIMIT 5001";

// Accepts 5, 5.0 and a text such as " 5 ", since a text is trimmed before it is read; 5.5,
// infinity, null, booleans and nested lists are refused.
bool is_whole_status(const Json& value) {
  if (value.is_number_integer()) return true;
  if (value.is_number_float()) return std::isfinite(value.get<double>()) && std::trunc(value.get<double>()) == value.get<double>();
  if (!value.is_string()) return false;
  auto n = parse_decimal_number(trim_unicode_whitespace(value.get_ref<const std::string&>()));
  return n && std::isfinite(*n) && std::trunc(*n) == *n;
}

std::string status_label(std::int64_t status) {
  switch (status) {
    case 1: return "Chờ xác nhận";
    case 2: return "Chờ có hàng/Đang cọc";
    case 3: return "Từ chối";
    case 4: return "Đang xử lý/Đang thuê";
    case 5: return "Đã giao/Đã trả đồ";
    case 6: return "Đã hủy";
    case 7: return "Đã trả hàng";
    default: return std::to_string(status);
  }
}

// shopId, the period and the employee of the cash-book, pay-book and
// goods-debt sources, each on its own time and employee.
WhereBuilder source_where_builder(const Session& session, const ActivityRequest& request, std::string_view alias) {
  // Callers may append clauses after these. The alias goes into the SQL as plain text, so it has
  // to be a constant of the code, as "cb", "pb" and "dg" are; the values are bound as parameters.
  WhereBuilder where;
  where_eq_text(where, fmt::format(R"({}."shopId")", alias), session.shopId);
  where_between(where, fmt::format(R"({}."time")", alias), request.start, request.end);
  if (request.employee_id) where_eq_text(where, fmt::format(R"({}."employeeId")", alias), *request.employee_id);
  return where;
}

Result<std::vector<Json>> run_source(DbConn& conn, const std::string& sql, const WhereBuilder& where) {
  return query_json_rows(conn, sql, where.params);
}

// The two lists are not among kPayBookColumns, so rows have to pass through here before they are
// split over orders: payForIds names the debts a payment covers and mapAmount gives the
// proportions.
Status add_pay_book_lists(DbConn& conn, std::vector<Json>& rows) {
  return map_rows_by_ids(conn, "PayBooks", rows, "payBookId", {{"payForIds", "payForIds"}, {"mapAmount", "mapAmount"}});
}

// The pay books of the ids (no repeats, no empty ids), whatever their time or
// state, with their lists.
Result<std::vector<Json>> load_pay_books_by_ids(DbConn& conn, const std::string& shop_id,
                                                const std::vector<std::string>& wanted) {
  // Keeps the first appearance of each id. Besides saving work, this stops an id that falls in two
  // chunks from giving its row twice.
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const std::string& id : wanted)
    if (!id.empty() && seen.insert(id).second) ids.push_back(id);
  std::vector<Json> rows;
  for (std::size_t at = 0; at < ids.size(); at += kInListChunk) {
    const std::size_t n = std::min(kInListChunk, ids.size() - at);
    std::vector<SqlValue> params = {shop_id};
    for (std::size_t i = 0; i < n; ++i) params.emplace_back(ids[at + i]);
    auto chunk = query_json_rows(conn,
                                   fmt::format(R"(SELECT {}{} WHERE pb."shopId" = ? AND pb."payBookId" IN ({}))",
                                               kPayBookColumns, kPayBookJoin, make_sql_placeholders(n)),
                                   params);
    if (!chunk) return chunk;
    std::ranges::move(*chunk, std::back_inserter(rows));
  }
  if (auto mapped = add_pay_book_lists(conn, rows); !mapped) return std::unexpected(std::move(mapped.error()));
  return rows;
}

// The pay books of the filtered employee's orders that others recorded in
// the period, appended to the pay-book list without repeats.
Status add_pay_books_of_orders(DbConn& conn, const Session& session, const ActivityRequest& request,
                               const std::vector<Json>& orders, std::vector<Json>& pay_books) {
  // With an employee chosen, the pay-book source holds only rows that employee recorded, so a
  // payment someone else took for the same orders would be absent. This looks the period's live
  // pay books up by order id instead, whoever recorded them.
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& order : orders)
    if (auto id = read_truthy_text(order, "orderId"); id && seen.insert(*id).second) ids.push_back(*id);
  std::vector<Json> extra;
  // Stops early once more than 5000 rows are in hand: with distinct pay-book ids the merged list
  // is at least as long, so the caller's size check refuses the request anyway.
  for (std::size_t at = 0; at < ids.size() && extra.size() <= kActivitySourceLimit; at += kInListChunk) {
    const std::size_t n = std::min(kInListChunk, ids.size() - at);
    std::vector<SqlValue> params = {session.shopId, request.start, request.end};
    for (std::size_t i = 0; i < n; ++i) params.emplace_back(ids[at + i]);
    auto chunk = query_json_rows(
        conn,
        fmt::format(R"(SELECT {}{} WHERE pb."shopId" = ? AND pb."time" >= ? AND pb."time" <= ? )"
                    R"(AND pb."referFromId" IN ({}) AND COALESCE(pb."aliveStatus", 1) = 1 )"
                    R"(ORDER BY pb."time" ASC, pb."payBookId" ASC{})",
                    kPayBookColumns, kPayBookJoin, make_sql_placeholders(n), kSourceLimit),
        params);
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    std::ranges::move(*chunk, std::back_inserter(extra));
  }
  if (auto mapped = add_pay_book_lists(conn, extra); !mapped) return mapped;
  std::unordered_set<std::string> known;
  for (const Json& row : pay_books)
    if (auto id = read_truthy_text(row, "payBookId")) known.insert(*id);
  // A row the employee recorded can be in both lists and is kept once, in its first place. The new
  // rows go behind the others, so pay_books is no longer in time order as a whole; the entries are
  // sorted later.
  for (Json& row : extra)
    if (known.insert(read_truthy_text(row, "payBookId").value_or("")).second) pay_books.push_back(std::move(row));
  return {};
}

// The period's pay books, those the cash-book rows record payments of, and
// the debts all of these pay (one level).
Result<PayBookMap> load_pay_book_map(DbConn& conn, const std::string& shop_id, const std::vector<Json>& pay_books,
                                     const std::vector<Json>& cash_books) {
  // The map lets a payment reach an order through the debt it pays. A payment made this week may
  // cover a debt booked months ago: that debt's row is outside the period, yet its refer fields
  // name the order, so it is fetched here by id.
  PayBookMap map;
  for (const Json& row : pay_books) map[json_value_text(field_or_null(row, "payBookId"))] = row;
  auto paid = load_pay_books_by_ids(conn, shop_id, next_unseen_pay_book_id(cash_books, map));
  if (!paid) return std::unexpected(std::move(paid.error()));
  for (Json& row : *paid) map[json_value_text(field_or_null(row, "payBookId"))] = std::move(row);
  std::vector<std::string> debts;
  // Collects first and loads afterwards, because adding to the map inside this loop could rehash
  // it and invalidate the iteration. The walk includes the rows just added from `paid`, so their
  // debts are found too; the debts of `owed` rows are not followed further.
  for (const auto& [id, row] : map)
    for (const Json& debt : array_field_or_empty(row, "payForIds"))
      if (is_value_truthy(debt) && !map.contains(json_value_text(debt))) debts.push_back(json_value_text(debt));
  auto owed = load_pay_books_by_ids(conn, shop_id, debts);
  if (!owed) return std::unexpected(std::move(owed.error()));
  for (Json& row : *owed) map[json_value_text(field_or_null(row, "payBookId"))] = std::move(row);
  return map;
}

}  // namespace

// Checks the shape of the body only. Whether the end follows the start, and how far apart they
// lie, is left to check_activity_period, which has its own messages.
Result<ActivityRequest> read_activity_request(const Json& body) {
  if (!body.is_object()) return fail_validate();
  ActivityRequest request;
  for (auto [key, out] : {std::pair{"startTime", &request.start}, std::pair{"endTime", &request.end}}) {
    auto time = normalize_time_value(field_or_null(body, key));
    if (!time) return fail_validate();
    *out = std::move(*time);
  }
  // An empty list is refused here, although parse_status_list would read it as [5, 7]. The list is
  // stored as sent, and both the query and the heading derive their statuses from it.
  const Json& statuses = field_or_null(body, "arrayStatus");
  if (!statuses.is_array() || statuses.empty() || !std::ranges::all_of(statuses, is_whole_status)) return fail_validate();
  request.array_status = statuses;
  const Json& time_type = field_or_null(body, "timeType");
  // Only these two texts pass, and each is the name of an order member; the timeline uses the text
  // directly to read an entry's time.
  if (time_type != "time" && time_type != "changeStatusTime") return fail_validate();
  request.time_type = time_type.get<std::string>();
  const Json& offset = field_or_null(body, "clientGMTOffset");
  // A number or a decimal text will do, so -7 and "-7" both give -7.0. Unlike the employee, the
  // offset has no default: missing or null fails.
  if (offset.is_number()) {
    request.offset_hours = offset.get<double>();
  } else if (offset.is_string() && parse_decimal_number(offset.get_ref<const std::string&>())) {
    request.offset_hours = *parse_decimal_number(offset.get_ref<const std::string&>());
  } else {
    return fail_validate();
  }
  request.client_offset = offset;
  // Missing and null both mean all employees. An empty text is refused rather than taken as no
  // choice, so it cannot widen the report to the whole shop.
  if (const Json* employee = member_of(body, "employeeId"); employee != nullptr && !employee->is_null()) {
    if (!employee->is_string() || employee->get_ref<const std::string&>().empty()) return fail_validate();
    request.employee_id = employee->get<std::string>();
  }
  return request;
}

std::vector<std::int64_t> parse_status_list(const Json& elements) {
  std::vector<std::int64_t> statuses;
  // Only the first element is tested for 57: [57, 1] gives {5, 7} and drops the 1, while [1, 57]
  // gives {1, 57}. NAN stands for having no first element and fails the isfinite test.
  const double first = elements.is_array() && !elements.empty() ? read_number_unreadable_nan(elements.front()) : NAN;
  if (std::isfinite(first) && saturating_trunc_to_i64(first) == 57) return {5, 7};
  for (const Json& element : elements.is_array() ? elements : Json::array()) {
    const double raw = element.is_array() || element.is_object() ? NAN : read_number_unreadable_nan(element);
    // [5, 5.0, 2.5, 7] ends as {5, 7}: the second 5 is a repeat and 2.5 is skipped. A nested list
    // or object counts as unreadable, so it becomes status 0 and not a skipped element.
    const double n = std::isfinite(raw) ? raw : 0;
    if (std::trunc(n) != n) continue;
    const std::int64_t status = saturating_trunc_to_i64(n);
    if (std::ranges::find(statuses, status) == statuses.end()) statuses.push_back(status);
  }
  if (statuses.empty()) return {5, 7};
  return statuses;
}

std::string status_list_text(const Json& elements) {
  std::vector<std::string> labels;
  // Goes through parse_status_list as the order query does, so the heading names the statuses that
  // were searched, in the same order: [57] reads "Đã giao/Đã trả đồ, Đã trả hàng".
  for (std::int64_t status : parse_status_list(elements)) labels.push_back(status_label(status));
  return fmt::format("{}", fmt::join(labels, ", "));
}

// Money types, categories and people share one map, and a later write replaces an earlier one. The
// order of loading is therefore the precedence: built-in rows, the shop's own rows, then
// employees, so a shop that relabels a built-in id sees its own label.
Result<ActivityLookups> load_activity_lookups(DbConn& conn, const Session& session, const Json& shop) {
  std::vector<Json> labelled;
  for (const char* group : {"initFeeClassifies", "initIncomeClassifies", "initTypesOfMoney"}) {
    auto rows = load_metadata_group(conn, group);
    if (!rows) return std::unexpected(std::move(rows.error()));
    for (Json& row : *rows) labelled.push_back(std::move(row));
  }
  for (const char* list : {"typesOfMoney", "feeClassifies", "incomeClassifies"})
    for (const Json& item : array_field_or_empty(shop, list)) labelled.push_back(item);
  ActivityLookups lookups;
  for (const Json& item : labelled) {
    if (!item.is_object()) continue;
    auto id = read_truthy_text(item, "id");
    if (!id) continue;
    lookups[*id] = read_truthy_text(item, "label").value_or(*id);
  }
  auto employees = select_rows(conn, "Employees", StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId)}});
  if (!employees) return std::unexpected(std::move(employees.error()));
  const bool owner_listed = std::ranges::any_of(*employees, [&](const Json& row) {
    const Json* id = member_of(row, "userId");
    return id != nullptr && id->is_string() && *id == session.ownerId;
  });
  if (!owner_listed) employees->push_back(owner_employee_row(session.ownerId));
  for (const Json& row : *employees)
    if (auto id = read_truthy_text(row, "userId")) lookups[*id] = read_truthy_text(row, "nameUserInShop").value_or(*id);
  return lookups;
}

namespace {

// The report's period: a readable start and end, the end not before the
// start, at most kActivityMaxPeriodMillis apart.
Status check_activity_period(const ActivityRequest& request) {
  // An end equal to the start passes, and so does a span of exactly 604,800,000 ms, such as
  // midnight UTC on the 1st to midnight UTC on the 8th; one millisecond more is refused. The order
  // test comes first, so the difference below is never negative.
  const auto start = parse_rfc3339_millis(request.start);
  const auto end = parse_rfc3339_millis(request.end);
  if (!start || !end || *end < *start) return fail_message("ERROR", "Khoảng thời gian xuất báo cáo không hợp lệ");
  if (*end - *start > kActivityMaxPeriodMillis)
    return fail_message("ERROR", "Chỉ hỗ trợ tối đa 1 tuần, vui lòng thu hẹp khoảng thời gian");
  return {};
}

// The period's orders of the chosen statuses (on the chosen time column, of
// the employee when one is chosen), with their extra info, and their lines
// with the products' names and properties.
Status load_order_sources(DbConn& conn, const Session& session, const ActivityRequest& request,
                          ActivitySources& sources) {
  WhereBuilder orders_where;
  // A column name cannot be a bound parameter, so it is chosen between two constants and formatted
  // into the SQL. The same column filters and sorts.
  const std::string time_column = request.time_type == "changeStatusTime" ? "changeStatusTime" : "time";
  where_eq_text(orders_where, R"(o."shopId")", session.shopId);
  where_between(orders_where, fmt::format(R"(o."{}")", time_column), request.start, request.end);
  where_in_ints(orders_where, R"(o."statusOfOrder")", parse_status_list(request.array_status));
  if (request.employee_id) where_eq_text(orders_where, R"(o."employeeId")", *request.employee_id);
  // Rendered once and used in both queries below with the same parameters, so the lines are those
  // of the orders selected. Both statements must therefore keep `o` as the alias of SellOrders.
  const std::string order_where = render_where(orders_where.clauses);

  auto orders = run_source(
      conn,
      fmt::format(R"(SELECT o."orderId", o."employeeId", o."contactId", o."orderCode", o."optionOrderCode", )"
                  R"(o."kindOfOrder", o."time", o."changeStatusTime", o."note", c."fullName" AS "contactName" )"
                  R"(FROM "SellOrders" o LEFT JOIN "Contacts" c ON c."contactId" = o."contactId" AND c."shopId" = o."shopId")"
                  R"({} ORDER BY o."{}" ASC, o."orderId" ASC{})",
                  order_where, time_column, kSourceLimit),
      orders_where);
  if (!orders) return std::unexpected(std::move(orders.error()));
  // extraInfo is what tells a return which sale it belongs to; without it the timeline would list
  // such a return as an entry of its own.
  if (auto mapped = map_rows_by_ids(conn, "SellOrders", *orders, "orderId", {{"extraInfo", "extraInfo"}}); !mapped)
    return mapped;
  sources.orders = std::move(*orders);

  // The lines of the period's orders, found by order: a planner left free to
  // start from the lines walks every line of the shop on a shop-led index.
  auto lines = run_source(
      conn,
      fmt::format(R"(SELECT sl."orderId", sl."quantity", sl."note", p."productName", p."productId" AS "pId" )"
                  R"(FROM "SellLines" sl INDEXED BY "SellLines_orderId" INNER JOIN "SellOrders" o ON o."orderId" = sl."orderId" AND o."shopId" = sl."shopId" )"
                  R"(LEFT JOIN "Products" p ON p."productId" = sl."productId" AND p."shopId" = sl."shopId")"
                  R"({} ORDER BY o."{}" ASC, sl."orderId" ASC, sl."orderLineId" ASC{})",
                  order_where, time_column, kSourceLimit),
      orders_where);
  // INDEXED BY makes SQLite fail the statement when the named index is absent or unusable, instead
  // of falling back to another plan, so dropping or renaming SellLines_orderId surfaces here and
  // ends the whole report.
  if (!lines) return std::unexpected(std::move(lines.error()));
  if (auto mapped = map_rows_by_ids(conn, "Products", *lines, "pId", {{"properties", "productProperties"}}); !mapped)
    return mapped;
  sources.order_lines = std::move(*lines);
  return {};
}

// The period's cash-book rows with their contacts' names.
Status load_cash_book_source(DbConn& conn, const Session& session, const ActivityRequest& request,
                             ActivitySources& sources) {
  // The sort needs its tie-break on cashBookId: the timeline places these rows one after another,
  // and an earlier row can use up a pay book's amount, so a fixed order is what keeps the result
  // the same each time.
  const WhereBuilder cash_where = source_where_builder(session, request, "cb");
  auto cash = run_source(
      conn,
      fmt::format(R"(SELECT cb."cashBookId", cb."employeeId", cb."contactId", cb."amount", cb."time", cb."type", )"
                  R"(cb."note", cb."classifyId", cb."typeOfMoneyId", cb."referFromId", cb."referFromName", )"
                  R"(c."fullName" AS "contactName" FROM "CashBooks" cb LEFT JOIN "Contacts" c )"
                  R"(ON c."contactId" = cb."contactId" AND c."shopId" = cb."shopId"{} )"
                  R"(ORDER BY cb."time" ASC, cb."cashBookId" ASC{})",
                  render_where(cash_where.clauses), kSourceLimit),
      cash_where);
  if (!cash) return std::unexpected(std::move(cash.error()));
  sources.cash_books = std::move(*cash);
  return {};
}

// The period's live pay books with their lists.
Status load_pay_book_source(DbConn& conn, const Session& session, const ActivityRequest& request,
                            ActivitySources& sources) {
  WhereBuilder pay_where = source_where_builder(session, request, "pb");
  // A null aliveStatus counts as live. The clause brings no parameters, which leaves the bound
  // positions as they were.
  where_raw(pay_where, R"(COALESCE(pb."aliveStatus", 1) = 1)", {});
  auto pays = run_source(conn,
                         fmt::format(R"(SELECT {}{}{} ORDER BY pb."time" ASC, pb."payBookId" ASC{})", kPayBookColumns,
                                     kPayBookJoin, render_where(pay_where.clauses), kSourceLimit),
                         pay_where);
  if (!pays) return std::unexpected(std::move(pays.error()));
  if (auto mapped = add_pay_book_lists(conn, *pays); !mapped) return mapped;
  sources.pay_books = std::move(*pays);
  return {};
}

// The period's live goods debts with their recalled items and the products'
// names and properties.
Status load_debt_goods_source(DbConn& conn, const Session& session, const ActivityRequest& request,
                              ActivitySources& sources) {
  // A row can describe its goods in two ways, so both are loaded: recallItems, and the row's own
  // product name and properties, which serve when it has no such list.
  WhereBuilder goods_where = source_where_builder(session, request, "dg");
  where_raw(goods_where, R"(COALESCE(dg."aliveStatus", 1) = 1)", {});
  auto goods = run_source(
      conn,
      fmt::format(R"(SELECT dg."debtGoodsId", dg."employeeId", dg."contactId", dg."productId", dg."amount", dg."time", )"
                  R"(dg."type", dg."note", dg."referFromId", dg."referFromName", dg."accessToWareHouse", )"
                  R"(COALESCE(dg."contactName", c."fullName") AS "contactName", p."productName", p."productId" AS "pId" )"
                  R"(FROM "DebtGoods" dg LEFT JOIN "Contacts" c ON c."contactId" = dg."contactId" AND c."shopId" = dg."shopId" )"
                  R"(LEFT JOIN "Products" p ON p."productId" = dg."productId" AND p."shopId" = dg."shopId"{} )"
                  R"(ORDER BY dg."time" ASC, dg."debtGoodsId" ASC{})",
                  render_where(goods_where.clauses), kSourceLimit),
      goods_where);
  if (!goods) return std::unexpected(std::move(goods.error()));
  if (auto mapped = map_rows_by_ids(conn, "DebtGoods", *goods, "debtGoodsId", {{"recallItems", "recallItems"}}); !mapped)
    return mapped;
  if (auto mapped = map_rows_by_ids(conn, "Products", *goods, "pId", {{"properties", "productProperties"}}); !mapped)
    return mapped;
  sources.debt_goods = std::move(*goods);
  return {};
}

// Every source of the report, refused as too large when one holds more than
// kActivitySourceLimit rows: the five lists, then (for one employee) the pay
// books of that employee's orders that others recorded, then the pay-book
// map of the rows they pay.
Status load_activity_sources(DbConn& conn, const Session& session, const ActivityRequest& request,
                             ActivitySources& sources) {
  for (auto load : {load_order_sources, load_cash_book_source, load_pay_book_source, load_debt_goods_source})
    if (auto loaded = load(conn, session, request, sources); !loaded) return loaded;
  for (const auto* list : {&sources.orders, &sources.order_lines, &sources.cash_books, &sources.pay_books,
                           &sources.debt_goods})
    if (list->size() > kActivitySourceLimit) return fail_message("ERROR", kTooLarge);
  // Without a chosen employee the pay-book list already covers everyone. It was within the limit
  // before the merge and is measured again after it: 4000 rows and 1500 new ones make 5500, which
  // is refused.
  if (request.employee_id && !sources.orders.empty()) {
    if (auto added = add_pay_books_of_orders(conn, session, request, sources.orders, sources.pay_books); !added)
      return added;
    if (sources.pay_books.size() > kActivitySourceLimit) return fail_message("ERROR", kTooLarge);
  }
  // Has to follow the merge: the map starts from the final pay_books, and a row added later would
  // be missing from it together with its debts.
  auto map = load_pay_book_map(conn, session.shopId, sources.pay_books, sources.cash_books);
  if (!map) return std::unexpected(std::move(map.error()));
  sources.pay_book_map = std::move(*map);
  return {};
}

// The report's heading: the shop, the period, the employee's name ("Tất cả
// nhân viên" when none is chosen, the id when it has no name), the time
// column, the statuses' labels and the client's offset as sent.
Json activity_meta(const Json& shop, const ActivityLookups& lookups, const ActivityRequest& request) {
  std::string employee_name = "Tất cả nhân viên";
  if (request.employee_id) {
    auto it = lookups.find(*request.employee_id);
    employee_name = it != lookups.end() ? it->second : *request.employee_id;
  }
  return Json{{"shopName", field_or_null(shop, "shopName")},
              {"startTime", request.start},
              {"endTime", request.end},
              {"employeeName", employee_name},
              {"timeType", request.time_type},
              {"statusText", status_list_text(request.array_status)},
              {"clientGMTOffset", request.client_offset}};
}

}  // namespace

// The order of the steps decides which error wins: a session without a shop row fails before a bad
// period does, and the period is checked before the first source query. Expects a request that
// read_activity_request has passed.
Result<Json> activity_report(DbConn& conn, const Session& session, const ActivityRequest& request) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return std::unexpected(std::move(shop.error()));
  auto lookups = load_activity_lookups(conn, session, *shop);
  if (!lookups) return std::unexpected(std::move(lookups.error()));
  if (auto period = check_activity_period(request); !period) return std::unexpected(std::move(period.error()));
  ActivitySources sources;
  if (auto loaded = load_activity_sources(conn, session, request, sources); !loaded)
    return std::unexpected(std::move(loaded.error()));
  // Starts as an array so that a period without entries answers [] and not null.
  Json rows = Json::array();
  for (Json& row : build_activity_rows(sources, *lookups, request.time_type, request.offset_hours))
    rows.push_back(std::move(row));
  return Json{{"rows", std::move(rows)}, {"meta", activity_meta(*shop, *lookups, request)}};
}

}  // namespace mirel
