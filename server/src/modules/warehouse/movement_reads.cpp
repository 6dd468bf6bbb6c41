/*
 * Builds the two read views of stock vouchers: a single voucher put together from several tables,
 * and a filtered page of vouchers. Query readers first turn text parameters into typed values and
 * refuse bad ones with "validate"; the operations then run on those values. The detail view finds
 * the voucher by id and shop before it gathers contact, lines, products and payments by their ids.
 * In the list, one filter set serves both the page and the total, which keeps the two in
 * agreement.
 */
#include "modules/warehouse/movement_reads.hpp"

#include <vector>

#include "modules/warehouse/query_params.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Bounds what a line's Product shows in the detail view; a product field missing here does not
// reach the caller even when the table has it.
const std::vector<std::string_view> kDetailProductColumns{
    "productId", "productName", "units",         "ratioToBaseUnit", "unit",       "unitBase",
    "skuCode",   "images",      "variantImages", "classifies",      "properties", "classifyId",
    "price",     "priceCost",   "noInventory",   "enableInventory"};
const std::vector<std::string_view> kDetailContactColumns{"fullName",      "phone",          "address",  "contactId",
                                                          "debtFromBuyer", "lastTimeSupply", "noSupply", "supplyMoney"};

// The first row of `table` whose `key` equals the value, with the columns
// kept of `columns`, or null.
Result<Json> first_related(DbConn& conn, std::string_view table, FieldName key, const Json& value,
                           const std::vector<std::string_view>& columns) {
  // No match gives null instead of an error, so a voucher can still be shown after its contact or
  // product row is gone.
  auto rows = select_rows(
      conn, table,
      StoreQuery{.limit = 1, .filters = {F::Eq(key, value)}, .columns = filter_model_columns(table, columns)});
  if (!rows) return fail(rows.error());
  return rows->empty() ? Json(nullptr) : std::move(rows->front());
}

// The values 2 for type and 0 for action stand for no filter, matching the defaults of
// MovementListQuery. Both time bounds are inclusive, and a start later than the end is not
// refused, it just matches nothing.
std::vector<StoreFilter> list_filters(const Session& session, const MovementListQuery& query) {
  std::vector<StoreFilter> filters{F::Eq("shopId", session.shopId)};
  if (query.type != 2) filters.push_back(F::Eq("type", query.type));
  if (query.action != 0) filters.push_back(F::Eq("action", query.action));
  if (query.startTime) filters.push_back(F::Ge("time", *query.startTime));
  if (query.endTime) filters.push_back(F::Le("time", *query.endTime));
  if (query.textSearch) {
    // Two characters at least after trimming (a Vietnamese letter is one
    // character of two or three bytes); the text itself is sought untrimmed.
    std::size_t chars = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "áo" has three bytes and
    // counts 2, so it is sought; "ở" has three bytes and counts 1, so the text filter is left out
    // and the list comes back as if no search was given.
    for (unsigned char c : trim_unicode_whitespace(*query.textSearch)) chars += (c & 0xC0) != 0x80;
    if (chars >= 2) filters.push_back(F::Like("textSearch", *query.textSearch));
  }
  return filters;
}

}  // namespace

Result<std::string> read_movement_detail_query(const QueryParams& query) {
  const std::string* id = query.get("warehouseId");
  if (id == nullptr || id->empty()) return fail_code("validate");
  return *id;
}

Result<Json> movement_detail(DbConn& conn, const Session& session, const std::string& warehouse_id) {
  // The shop is checked here alone; the lines and payments below are fetched by warehouse id, so
  // this lookup has to come first.
  auto row =
      select_first_row(conn, "WareHouses", {F::Eq("warehouseId", warehouse_id), F::Eq("shopId", session.shopId)});
  if (!row) return fail(row.error());
  if (!*row) return fail_code("NOT_EXIST_WAREHOUSE_ORDER");
  Json movement = std::move(**row);
  Json contact = nullptr;
  if (const Json& id = field_or_null(movement, "contactId"); !id.is_null()) {
    auto found = first_related(conn, "Contacts", "contactId", id, kDetailContactColumns);
    if (!found) return fail(found.error());
    contact = std::move(*found);
  }
  auto lines = select_rows(conn, "WareHouseLines", StoreQuery{.filters = {F::Eq("warehouseId", warehouse_id)}});
  if (!lines) return fail(lines.error());
  // Makes one product query per line that has a productId. A line without one, or whose product is
  // not found, still gets the key Product, holding null.
  for (Json& line : *lines) {
    Json product = nullptr;
    if (const Json& id = field_or_null(line, "productId"); !id.is_null()) {
      auto found = first_related(conn, "Products", "productId", id, kDetailProductColumns);
      if (!found) return fail(found.error());
      product = std::move(*found);
    }
    line["Product"] = std::move(product);
  }
  // Payments of a voucher are found under orderId, which here holds the voucher's own id.
  auto pays = select_rows(conn, "OrderPays", StoreQuery{.filters = {F::Eq("orderId", warehouse_id)}});
  if (!pays) return fail(pays.error());
  movement["Contact"] = std::move(contact);
  movement["WareHouseLines"] = Json(std::move(*lines));
  movement["OrderPays"] = Json(std::move(*pays));
  return Json{{"warehouseOrder", std::move(movement)}};
}

Result<MovementListQuery> read_movement_list_query(const QueryParams& query) {
  MovementListQuery out;
  auto page = read_int_param(query, "page", 1);
  if (!page) return fail(page.error());
  // Pages count from 1, so 0 and negative numbers are refused here, before an offset is worked out
  // from them.
  if (*page < 1) return fail_code("validate");
  out.page = *page;
  // Leaving requireCount out keeps the default true, so the total is counted unless the caller
  // says "no".
  if (const std::string* count = query.get("requireCount")) {
    if (*count != "yes" && *count != "no") return fail_code("validate");
    out.count = *count == "yes";
  }
  auto start = read_optional_time_param(query, "startTime");
  if (!start) return fail(start.error());
  auto end = read_optional_time_param(query, "endTime");
  if (!end) return fail(end.error());
  auto type = read_int_param(query, "type", 2);
  if (!type) return fail(type.error());
  auto action = read_int_param(query, "action", 0);
  if (!action) return fail(action.error());
  out.startTime = std::move(*start);
  out.endTime = std::move(*end);
  out.type = *type;
  out.action = *action;
  // Kept as given, even when empty or too short; list_filters decides whether it is used.
  if (const std::string* text = query.get("textSearch")) out.textSearch = *text;
  return out;
}

// The row id as last sort key settles ties of time and createdAt, so equal vouchers keep a fixed
// order from one page to the next.
Result<Json> list_movements(DbConn& conn, const Session& session, const MovementListQuery& query) {
  auto filters = list_filters(session, query);
  // Vouchers of the same time and createdAt come newest written first, as
  // the list has always shown them.
  auto rows = select_page(conn, "WareHouses",
                          StoreQuery{.limit = kMovementListPageSize,
                                     .offset = saturating_page_number_offset(query.page, kMovementListPageSize),
                                     .filters = filters,
                                     .order = {{"time", true}, {"createdAt", true}, row_id_order(true)}});
  if (!rows) return fail(rows.error());
  // Stays null when no count was asked for, which a caller can tell apart from a real total of 0.
  // The count is a second query over the same filters, without the page limit.
  Json count = nullptr;
  if (query.count) {
    auto n = count_rows_where(conn, "WareHouses", filters);
    if (!n) return fail(n.error());
    count = *n;
  }
  return Json{{"records", Json(std::move(*rows))}, {"countTotal", std::move(count)}};
}

}  // namespace mirel
