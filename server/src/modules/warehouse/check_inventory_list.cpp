/*
 * Turns query parameters into a CheckListQuery and answers one page of stock checks.
 * list_check_inventories reads the page, replaces the shown stock on lines of checks in progress,
 * and on page 1 adds the counts. The page and the counts take their conditions from the same
 * list_filters and differ only in the status condition, so a change there affects both. The
 * refreshed stock lives in the answer alone and is not written back.
 */
#include "modules/warehouse/check_inventory_list.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "base/json_text.hpp"
#include "modules/warehouse/check_inventory_record.hpp"
#include "modules/events/warehouse.hpp"
#include "modules/warehouse/query_params.hpp"
#include "schema/model.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The conditions of the list and of its counts (the counts without the
// status condition).
std::vector<StoreFilter> list_filters(const Session& session, const CheckListQuery& query, bool with_status) {
  std::vector<StoreFilter> out{F::Eq("shopId", session.shopId)};
  if (with_status && query.status != 0) out.push_back(F::Eq("status", query.status));
  // Both ends are needed and both are inclusive; one end alone adds no condition. The column
  // depends on query.status and not on with_status, so the counts filter on the same column as the
  // page beside them. Listing status 2 with a range, for example, also counts statuses 1 and 3 by
  // changeStatusTime.
  if (query.startTime && query.endTime) {
    const FieldName column = query.status != 0 ? FieldName("changeStatusTime") : FieldName("time");
    out.push_back(F::Ge(column, *query.startTime));
    out.push_back(F::Le(column, *query.endTime));
  }
  // The length is taken after decoding, so one accented letter of several bytes counts as one
  // character and does not start a search. Trimming serves this test only; the filter gets the
  // text as sent.
  if (utf8_to_u32(trim_unicode_whitespace(query.textSearch)).size() >= 2)
    out.push_back(F::Like("textSearch", query.textSearch));
  if (const Json* ids = nonempty_array_member(query.filter, "productIds"))
    out.push_back(F::HasAny("productIds", std::vector<Json>(ids->begin(), ids->end())));
  if (const Json* ids = nonempty_array_member(query.filter, "employee"))
    out.push_back(F::In("employeeId", std::vector<Json>(ids->begin(), ids->end())));
  return out;
}

// Newest first; checks of the same time and createdAt in the order the list
// has always shown them: of one status newest written first, of every
// status by status, then as written.
std::vector<StoreOrder> list_order(const CheckListQuery& query) {
  std::vector<StoreOrder> order = {{"time", true}, {"createdAt", true}};
  // The row id settles the ties that remain. Without it, checks with equal times could change
  // places between two requests and be repeated or missed across pages.
  if (query.status != 0) {
    order.push_back(row_id_order(true));
  } else {
    order.push_back({.field = "status", .nulls_lowest = true});
    order.push_back(row_id_order(false));
  }
  return order;
}

struct StatusCount {
  std::int64_t count = 0;
  double lines = 0;  // the sum of noProduct
};

// The checks of statuses 1 to 3 under the conditions, with the sums of
// their noProduct, in one grouped pass.
Result<std::array<StatusCount, 4>> counts_by_status(DbConn& conn, const std::vector<StoreFilter>& filters) {
  const WhereClause where = build_where_clause(lookup_model(kCheckInventoriesTable), filters);
  auto st = store_statement(conn, "SELECT \"status\", COUNT(*), SUM(\"noProduct\") FROM \"CheckInventories\"" +
                                      where.sql + " GROUP BY \"status\"");
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  // Indexed by the status itself, so slot 0 stays unused. A status without checks yields no group
  // and keeps its count of 0.
  std::array<StatusCount, 4> out{};
  while (true) {
    auto has = st->step();
    if (!has) return fail(has.error());
    if (!*has) break;
    // Groups whose status is null or not an integer are passed over, and the range test below
    // keeps the array index within 1 to 3.
    if (st->column_type(0) != SQLITE_INTEGER) continue;
    const std::int64_t status = st->int64(0);
    if (status < 1 || status > 3) continue;
    // SUM gives NULL when the group has no noProduct value at all, an integer when its values are
    // all integers and a real otherwise, so the column type decides how it is read.
    const double sum = st->is_null(2)                         ? 0
                       : st->column_type(2) == SQLITE_INTEGER ? static_cast<double>(st->int64(2))
                                                              : st->real(2);
    out[static_cast<std::size_t>(status)] = StatusCount{st->int64(1), sum};
  }
  return out;
}

// countTotal, meta and countDataByStatus of the first page.
Result<Json> first_page_counts(DbConn& conn, const Session& session, const CheckListQuery& query) {
  // The status condition is left out so that one pass yields the count of each status, even while
  // the page lists a single one.
  auto counts = counts_by_status(conn, list_filters(session, query, false));
  if (!counts) return fail(counts.error());
  Json by_status = Json::object();
  // With 5 checks in status 1, 2 in status 2 and 1 in status 3, "0" holds 8 and the other keys
  // hold 5, 2 and 1.
  by_status["0"] = (*counts)[1].count + (*counts)[2].count + (*counts)[3].count;
  for (std::size_t u = 1; u <= 3; ++u) by_status[std::to_string(u)] = (*counts)[u].count;
  const std::string key = std::to_string(query.status);
  // A listed status such as 7 has no key here, so total is null and countTotal below follows it.
  Json meta = {{"total", by_status.contains(key) ? by_status[key] : Json(nullptr)}};
  if ((query.status == 1 || query.status == 2) && (*counts)[query.status].count > 0) {
    const double lines = (*counts)[query.status].lines;
    meta["status"] = query.status;
    meta["totalNoProduct"] = std::isfinite(lines) ? Json(lines) : Json(nullptr);
  }
  Json count_total = meta["total"].is_number() ? Json(meta["total"].get<std::int64_t>()) : Json(nullptr);
  return Json{
      {"countTotal", std::move(count_total)}, {"meta", std::move(meta)}, {"countDataByStatus", std::move(by_status)}};
}

// The lines of the page's checks in progress show the current stock of
// their products (the shop's active ones) where it is not 0.
Status refresh_checks_in_progress(DbConn& conn, const Session& session, std::vector<Json>& records) {
  // The ids of the whole page are gathered first, so the products are loaded by one call instead
  // of one per check. A page without lines in progress skips that call.
  std::vector<Json> ids;
  for (const Json& record : records) {
    if (read_check_status(record) != kCheckInventorySaved) continue;
    for (Json& id : line_product_ids(field_or_null(record, "lines"))) ids.push_back(std::move(id));
  }
  if (ids.empty()) return {};
  auto products = load_check_products(conn, session.shopId, ids);
  if (!products) return fail(products.error());
  for (Json& record : records) {
    // The contains test comes first because indexing a record without lines would add an empty
    // member to the answer.
    if (read_check_status(record) != kCheckInventorySaved || !record.contains("lines")) continue;
    for (Json& line : record["lines"]) {
      const Json* product = member_of(*products, json_text_integers_kept_field(line, "productId"));
      const Json* stock = product == nullptr ? nullptr : member_of(*product, "noInventory");
      // A product that was not loaded, or whose stock is 0, leaves the line's saved appInventory
      // in place.
      if (stock != nullptr && is_value_truthy(*stock) && line.is_object()) line["appInventory"] = *stock;
    }
  }
  return {};
}

}  // namespace

Result<CheckListQuery> read_check_list_query(const QueryParams& query) {
  CheckListQuery out;
  auto page = read_int_param(query, "page", 1);
  if (!page) return fail(page.error());
  if (*page < 1) return fail_code("validate");
  auto start = read_optional_time_param(query, "startTime");
  if (!start) return fail(start.error());
  auto end = read_optional_time_param(query, "endTime");
  if (!end) return fail(end.error());
  auto status = read_int_param(query, "status", 1);
  if (!status) return fail(status.error());
  out.page = *page;
  out.startTime = std::move(*start);
  out.endTime = std::move(*end);
  out.status = *status;
  if (const std::string* text = query.get("textSearch")) out.textSearch = *text;
  // An empty filter counts as absent. Text that fails to parse leaves the default filter and is
  // not an error, unlike an unreadable page, time or status.
  if (const std::string* filter = query.get("filter"); filter != nullptr && !filter->empty()) {
    if (auto parsed = parse_json_text(*filter)) out.filter = std::move(*parsed);
  }
  return out;
}

Result<Json> list_check_inventories(DbConn& conn, const Session& session, const CheckListQuery& query) {
  // With 20 checks a page, page 3 skips the first 40.
  auto records = select_page(conn, kCheckInventoriesTable,
                             StoreQuery{.limit = kCheckListPageSize,
                                        .offset = saturating_page_number_offset(query.page, kCheckListPageSize),
                                        .filters = list_filters(session, query, true),
                                        .order = list_order(query)});
  if (!records) return fail(records.error());
  if (auto refreshed = refresh_checks_in_progress(conn, session, *records); !refreshed) return fail(refreshed.error());
  Json answer = {{"records", Json(std::move(*records))},
                 {"countTotal", nullptr},
                 {"meta", nullptr},
                 {"countDataByStatus", nullptr}};
  // Later pages return here with the three nulls and save the grouped query.
  if (query.page != 1) return answer;
  auto counts = first_page_counts(conn, session, query);
  if (!counts) return fail(counts.error());
  // The keys already exist as null, so this loop overwrites them.
  for (auto it = counts->begin(); it != counts->end(); ++it) answer[it.key()] = it.value();
  return answer;
}

}  // namespace mirel
