/*
 * Reads two paged journals, stock lines and movement records, from a query that is first parsed
 * into an input struct. Each list builds one vector of conditions, starting with the shop, and
 * uses it for the page and again for the totals, so both cover the same rows. The totals are
 * worked out on page index 0 and stay null on later pages. Stock lines are then joined in memory
 * with their products and movement records, through objects keyed by id. A database error at one
 * of the steps ends the call without a partial payload.
 */
#include "modules/report/warehouse_lists.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "http/query_readers.hpp"
#include "modules/report/product_lookup.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/stock_movements.hpp"
#include "schema/model.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::int64_t kJournalPageSize = 20;
constexpr std::size_t kMaxJournalSearch = 250;
constexpr std::size_t kMinJournalSearch = 2;

// The filter when none is sent, or what is sent is not JSON: no condition.
Json default_journal_filter() {
  return Json{{"timeFilter", Json{{"timeLabel", "all"}}}, {"type", Json::array()}, {"action", Json::array()}};
}

std::vector<Json> elements_of(const Json& array) { return {array.begin(), array.end()}; }

// The type and action lists and the timeFilter bounds of a filter, on
// `time_column`.
void add_journal_filters(std::vector<StoreFilter>& filters, const Json& filter, FieldName time_column) {
  // An empty list, as in the default filter, adds no condition, so it means all types rather than
  // none.
  if (const Json* types = nonempty_array_member(filter, "type"))
    filters.push_back(StoreFilter::In("type", elements_of(*types)));
  if (const Json* actions = nonempty_array_member(filter, "action"))
    filters.push_back(StoreFilter::In("action", elements_of(*actions)));
  // Either bound may be absent, which leaves the range open on that side; a bound that is given is
  // inclusive.
  auto [start, end] = read_time_filter(filter);
  if (start) filters.push_back(StoreFilter::Ge(time_column, std::move(*start)));
  if (end) filters.push_back(StoreFilter::Le(time_column, std::move(*end)));
}

// Appends under `as` the record that `records` holds for the line's text
// under `key`; nothing when the key is no text or has no record.
void attach_record(Json& line, std::string_view key, const Json& records, const char* as) {
  const Json* id = member_of(line, key);
  if (id == nullptr || !id->is_string()) return;
  // The record is copied, not moved, because several lines of a page may point to the same product
  // or movement.
  if (const Json* record = member_of(records, id->get_ref<const std::string&>())) line[as] = *record;
}

// The movement records of the lines (no id: no query).
Result<Json> movements_of_lines(DbConn& conn, const Session& session, const std::vector<Json>& lines) {
  // Lines without a movement id are left out of the lookup. When none has one, the empty object
  // lets attach_record run as usual and find nothing.
  std::vector<Json> ids = collect_non_null_values(collect_field_values(lines, "warehouseId"));
  if (ids.empty()) return Json::object();
  auto rows = select_rows(conn, "WareHouses",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId),
                                                 StoreFilter::In("warehouseId", std::move(ids))},
                                     .columns = std::vector<FieldName>{"warehouseId", "warehouseCode", "note"}});
  if (!rows) return std::unexpected(std::move(rows.error()));
  return index_rows_by_key(std::move(*rows), "warehouseId");
}

// The search condition: the text trimmed must hold at least 2 characters;
// the text is then folded as the records' search texts are stored.
void add_journal_search(std::vector<StoreFilter>& filters, const std::optional<std::string>& text) {
  // The length is counted in code points after trimming, so " a " counts as 1 and adds no
  // condition: the list then comes back unsearched, not empty. "ab" counts as 2 and is sought.
  if (!text || utf8_to_u32(trim_unicode_whitespace(*text)).size() < kMinJournalSearch) return;
  filters.push_back(StoreFilter::Like("textSearch", normalize_search_text({std::string_view(*text)})));
}

// The totals of the matching records, from their groups by type.
Json journal_statistic(const std::vector<Json>& groups) {
  double count = 0, imported = 0, exported = 0, products = 0, quantity = 0;
  for (const Json& row : groups) {
    count += number_field(row, "count");
    (row.value("type", Json()) == Json(1) ? imported : exported) += number_field(row, "totalNetAmount");
    // Each group is truncated before it is added, so groups of 2.7 and 1.6 give 2 + 1 = 3, where
    // truncating the sum would give 4.
    products += std::trunc(number_field(row, "totalNoProduct"));
    quantity += number_field(row, "totalNoQuantity");
  }
  return Json{{"countTotal", make_json_number(count)},
              {"importNetAmount", make_json_number(imported)},
              {"exportNetAmount", make_json_number(exported)},
              {"totalNoProduct", make_json_number(products)},
              {"totalNoQuantity", make_json_number(quantity)}};
}

}  // namespace

// ---- stock lines ----

Result<StockLineListInput> read_stock_line_list_query(const QueryParams& query) {
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  return StockLineListInput{*page, read_filter_param(query, default_journal_filter())};
}

Result<Json> list_stock_lines(DbConn& conn, const Session& session, const StockLineListInput& input) {
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId)};
  // The products are turned into classify ids first, so filtering by one product also brings the
  // lines of others that share its classify.
  if (const Json* product_ids = nonempty_array_member(input.filter, "productIds")) {
    auto classify_ids = load_classify_ids_of_products(conn, session.shopId, elements_of(*product_ids));
    if (!classify_ids) return std::unexpected(std::move(classify_ids.error()));
    filters.push_back(StoreFilter::In("classifyId", std::move(*classify_ids)));
  }
  add_journal_filters(filters, input.filter, "createdAt");

  // The filters are copied into this query because the count below still needs them. Page index 2
  // starts at offset 2 * 20 = 40.
  auto lines = select_rows(conn, "WareHouseLines",
                           StoreQuery{.limit = kJournalPageSize,
                                      .offset = saturating_page_offset(input.page_index, kJournalPageSize),
                                      .filters = filters,
                                      .order = {{"createdAt", true}, {"time", true}}});
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto movements = movements_of_lines(conn, session, *lines);
  if (!movements) return std::unexpected(std::move(movements.error()));
  // One read serves the whole page, instead of one for each line.
  auto products = load_products_by_ids(
      conn, session.shopId, "productId", collect_field_values(*lines, "productId"),
      std::vector<FieldName>{"productId", "productName", "skuCode", "classifyId", "ratioToBaseUnit", "unit"});
  if (!products) return std::unexpected(std::move(products.error()));
  const Json by_product = index_rows_by_key(std::move(*products), "productId");
  for (Json& line : *lines) {
    attach_record(line, "productId", by_product, "Product");
    attach_record(line, "warehouseId", *movements, "WareHouse");
  }

  Json count_total;
  // The count has the page's conditions but no limit: 45 matching lines give countTotal 45 beside
  // 20 transactions.
  if (input.page_index == 0) {
    auto count = count_rows_where(conn, "WareHouseLines", std::move(filters));
    if (!count) return std::unexpected(std::move(count.error()));
    count_total = *count;
  }
  return Json{{"transactions", std::move(*lines)}, {"countTotal", std::move(count_total)}};
}

// ---- movement records ----

Result<StockRecordListInput> read_stock_record_list_query(const QueryParams& query) {
  StockRecordListInput input;
  auto page = read_nonnegative_page_index(query);
  if (!page) return std::unexpected(std::move(page.error()));
  input.page_index = *page;
  // An empty text is treated like a missing one and leaves text_search unset, so no search
  // condition is added later.
  if (const std::string* text = query.get("textSearch"); text != nullptr && !text->empty()) {
    // The limit applies to code points before trimming, so 250 accented letters pass although they
    // take more bytes, while surrounding spaces count towards the 250.
    if (utf8_to_u32(*text).size() > kMaxJournalSearch) return fail_validate();
    input.text_search = *text;
  }
  input.filter = read_filter_param(query, default_journal_filter());
  return input;
}

// The page and the totals read one list of conditions: the totals render
// the record store's own text of it, so both select the same records.
Result<Json> list_stock_records(DbConn& conn, const Session& session, const StockRecordListInput& input) {
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId)};
  add_journal_filters(filters, input.filter, "time");
  add_journal_search(filters, input.text_search);

  // createdAt orders records that share the same time. The filters are copied here, since the
  // totals are rendered from them afterwards.
  auto records = select_rows(conn, "WareHouses",
                             StoreQuery{.limit = kJournalPageSize,
                                        .offset = saturating_page_offset(input.page_index, kJournalPageSize),
                                        .filters = filters,
                                        .order = {{"time", true}, {"createdAt", true}}});
  if (!records) return std::unexpected(std::move(records.error()));
  for (Json& record : *records) record.erase("validTax");

  Json statistic;
  Json count_total;
  if (input.page_index == 0) {
    // The clause is appended straight after the table name, so its text must bring its own leading
    // space and WHERE. Its params must be bound in the order in which the clause lists them, and
    // the text added around it has no placeholders that could shift them.
    const WhereClause where = build_where_clause(lookup_model("WareHouses"), filters);
    auto groups = query_json_rows(conn,
                                    "SELECT \"type\", COUNT(*) AS \"count\", SUM(\"netAmount\") AS \"totalNetAmount\", "
                                    "SUM(\"noProduct\") AS \"totalNoProduct\", SUM(\"noQuantity\") AS "
                                    "\"totalNoQuantity\" FROM \"WareHouses\"" +
                                        where.sql + " GROUP BY \"type\"",
                                    where.params);
    if (!groups) return std::unexpected(std::move(groups.error()));
    statistic = journal_statistic(*groups);
    // The group counts add up to the number of matching records, so no separate count is run. The
    // value is taken before statistic is moved into the payload.
    count_total = statistic["countTotal"];
  }
  return Json{{"records", std::move(*records)}, {"countTotal", std::move(count_total)},
              {"statistic", std::move(statistic)}};
}

}  // namespace mirel
