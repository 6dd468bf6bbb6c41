/*
 * Serves pages of a shop's stored tax inventory book for one quarter: product totals, the lines of
 * a single product, and the goods-out lines with their cost. A request is first read into a
 * TaxBookPageQuery, which the three readers take together with the session. Both line readers go
 * through read_detail_page, which fetches the rows, looks up their document codes and then writes
 * the code and a note into them. The first page (index 0) also carries statistics over the whole
 * selection; later pages leave statisticInfo null. No state is kept between calls, and a failed
 * statement ends the read with its error.
 */
#include "modules/accounting/inventory_book_reads.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <unordered_set>

#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Used for both the LIMIT and the offset, which must agree or pages would overlap or skip rows.
constexpr std::int64_t kTaxBookPageSize = 20;

// How one kind of source document is worded in a line's note. With goods_in_only set, the wording
// applies only when the caller asks for goods-in labels.
struct TaxDocumentKind {
  std::string_view kind;
  std::string_view note;  // "{}" stands for the code
  bool goods_in_only;
};
// The notes are run-time format strings given one argument, the code, so a second "{}" in a note
// would throw when the line is formatted.
constexpr TaxDocumentKind kTaxDocumentKinds[] = {
    {kReferSellOrder, "Xuất kho đơn bán hàng {}", false},   {kReferRentOrder, "Xuất kho đơn cho thuê {}", false},
    {kReferRepairOrder, "Xuất kho đơn sửa chữa {}", false}, {kReferReturnOrder, "Nhập kho đơn trả hàng {}", true},
    {kReferImportOrder, "Nhập kho đơn nhập hàng {}", true},  {kReferExportOrder, "Xuất kho đơn xuất hàng {}", false},
};

// The distinct referFromId texts of the rows of those kinds, first seen first.
std::vector<std::string> collect_refer_ids_of_kinds(const std::vector<Json>& rows,
                                                    std::initializer_list<std::string_view> kinds) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& row : rows) {
    const std::string kind = read_string_field(row, "referFromName");
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    std::string id = read_string_field(row, "referFromId");
    // insert copies the id into the set, so it can still be moved into the list, which keeps the
    // order of the rows.
    if (seen.insert(id).second) ids.push_back(std::move(id));
  }
  return ids;
}

// Adds orderId -> orderCode of the statement (one "{}" for the id list).
Status fetch_order_codes(DbConn& conn, std::unordered_map<std::string, std::string>& codes, std::string_view sql,
                         const std::vector<std::string>& ids) {
  // A page without documents of these kinds costs no query.
  if (ids.empty()) return {};
  // One parameter per placeholder: three ids give three "?" and three values.
  std::vector<SqlValue> params(ids.begin(), ids.end());
  auto rows = query_json_rows(conn, fmt::format(fmt::runtime(sql), make_sql_placeholders(ids.size())),
                              params);
  if (!rows) return std::unexpected(rows.error());
  // The map is shared by the statements of all document tables and keyed by the order id alone, so
  // a later row with the same id replaces the earlier code.
  for (const Json& row : *rows) codes[read_string_field(row, "orderId")] = read_string_field(row, "orderCode");
  return {};
}

std::string code_of(const std::unordered_map<std::string, std::string>& codes, const Json& row) {
  // A document that was not found gives an empty code, which dress_book_lines turns into a null
  // orderCode.
  auto found = codes.find(read_string_field(row, "referFromId"));
  return found == codes.end() ? std::string() : found->second;
}

// orderCode (null when none or empty) and note, appended to each row.
void dress_book_lines(std::vector<Json>& rows, const std::unordered_map<std::string, std::string>& codes,
                      bool with_goods_in) {
  for (Json& row : rows) {
    std::string code = code_of(codes, row);
    row["orderCode"] = code.empty() ? Json() : Json(code);
    // The note is built from the plain code, so a labelled kind without a code keeps its label
    // with nothing after it.
    row["note"] = make_tax_line_note(read_string_field(row, "referFromName"), code, with_goods_in);
  }
}

// One page of the quarter's TaxDetailInventories rows that `condition`
// picks (its parameter the third of `params`, after the shop and the
// quarter key), oldest first, each dressed with its document code and note.
Result<std::vector<Json>> read_detail_page(DbConn& conn, std::string_view columns, std::string_view condition,
                                           const std::vector<SqlValue>& params, std::int64_t page_index,
                                           bool with_goods_in) {
  // Column list, condition and page numbers are put into the text, while values are bound. The
  // columns must include referFromId and referFromName, because the code lookup and the note read
  // them from the fetched rows.
  auto rows = query_json_rows(
      conn,
      fmt::format(R"(SELECT {} FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND {}
 ORDER BY "time" ASC LIMIT {} OFFSET {})",
                  columns, condition, kTaxBookPageSize, saturating_page_offset(page_index, kTaxBookPageSize)),
      params);
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return rows;
  // The same with_goods_in goes to the lookup and to the notes, so purchases get their codes and
  // their labels together.
  auto codes = load_tax_order_codes(conn, *rows, with_goods_in);
  if (!codes) return std::unexpected(codes.error());
  dress_book_lines(*rows, *codes, with_goods_in);
  return rows;
}

// The order matches the two "?" of the summary statements: shop first, then quarter key.
std::vector<SqlValue> period_params(const Session& session, const TaxBookPageQuery& query) {
  return {SqlValue{session.shopId}, SqlValue{query.tax_time_key}};
}

std::vector<std::string> distinct_product_ids(const std::vector<Json>& rows) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const Json& row : rows) {
    std::string id = read_string_field(row, "productId");
    if (seen.insert(id).second) ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace

std::string make_tax_line_note(std::string_view kind, std::string_view code, bool with_goods_in) {
  for (const TaxDocumentKind& k : kTaxDocumentKinds) {
    if (k.kind != kind) continue;
    // Falls through to the bare code. For an import order with code "NK7" the result is "Nhập kho
    // đơn nhập hàng NK7" with goods-in labels and just "NK7" without.
    if (k.goods_in_only && !with_goods_in) break;
    return fmt::format(fmt::runtime(k.note), code);
  }
  return std::string(code);
}

Result<std::unordered_map<std::string, std::string>> load_tax_order_codes(DbConn& conn, const std::vector<Json>& rows,
                                                                           bool with_goods_in) {
  std::unordered_map<std::string, std::string> codes;
  // Four kinds share SellOrders, so one query covers them. COALESCE passes over null only: an
  // empty optionOrderCode is taken as it is.
  Status done = fetch_order_codes(
      conn, codes,
      R"(SELECT "orderId", COALESCE("optionOrderCode", "orderCode") AS "orderCode" FROM "SellOrders" WHERE "orderId" IN ({}))",
      collect_refer_ids_of_kinds(rows, {kReferSellOrder, kReferRentOrder, kReferRepairOrder, kReferReturnOrder}));
  // Each further lookup runs only while the earlier ones succeeded, so the first error is the one
  // returned. Without goods-in, purchase lines get no code; returns still do, from SellOrders
  // above.
  if (done && with_goods_in)
    done = fetch_order_codes(
        conn, codes, R"(SELECT "orderId", "warehouseCode" AS "orderCode" FROM "ImportOrders" WHERE "orderId" IN ({}))",
        collect_refer_ids_of_kinds(rows, {kReferImportOrder}));
  if (done)
    done = fetch_order_codes(
        conn, codes, R"(SELECT "orderId", "warehouseCode" AS "orderCode" FROM "ExportOrders" WHERE "orderId" IN ({}))",
        collect_refer_ids_of_kinds(rows, {kReferExportOrder}));
  if (!done) return std::unexpected(done.error());
  return codes;
}

Result<Json> load_tax_products(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& product_ids) {
  Json products = Json::object();
  // Callers search the result with find, so no ids gives an empty object rather than null.
  if (product_ids.empty()) return products;
  std::vector<Json> ids(product_ids.begin(), product_ids.end());
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                 StoreFilter::In("productId", std::move(ids))},
                                     .columns = std::vector<FieldName>{"productId", "productName", "properties", "unit"}});
  if (!rows) return std::unexpected(rows.error());
  for (Json& row : *rows) {
    // The id is read before the row is moved from on the next line.
    std::string id = read_string_field(row, "productId");
    products[id] = std::move(row);
  }
  return products;
}

Result<TaxBookPageQuery> read_tax_book_page_query(const QueryParams& query) {
  TaxBookPageQuery out;
  out.tax_time_key = read_tax_time_key(query);
  out.page_index = read_tax_page_index(query);
  if (const std::string* id = query.get("productId")) out.product_id = *id;
  // Only the exact text "true" turns the filter on; a missing or different value leaves it off.
  if (const std::string* check = query.get("needCheck")) out.negative_only = *check == "true";
  return out;
}

Result<Json> list_inventory_book(DbConn& conn, const Session& session, const TaxBookPageQuery& query) {
  // The parentheses keep the OR inside the shop and quarter conditions; without them AND would
  // bind tighter and rows of other shops could match. A product opening at 5 and ending at -2 is
  // listed, one going from 0 to 3 is not. The text adds no parameter, so page and count share the
  // same params.
  const std::string_view extra = query.negative_only ? R"(AND ("openQuantity" < 0 OR "endQuantity" < 0))" : "";
  const auto params = period_params(session, query);
  auto rows = query_json_rows(
      conn,
      fmt::format(R"(SELECT "productId", "openQuantity", "openValue", "importQuantity", "importValue",
 "exportQuantity", "exportValue", "endQuantity", "endValue" FROM "TaxSummaryInventories"
 WHERE "shopId" = ? AND "taxTimeKey" = ? {} ORDER BY "openValue" DESC LIMIT {} OFFSET {})",
                  extra, kTaxBookPageSize, saturating_page_offset(query.page_index, kTaxBookPageSize)),
      params);
  if (!rows) return std::unexpected(rows.error());
  Json statistic;
  if (query.page_index == 0) {
    auto count = query_json_first_row(
        conn,
        fmt::format(
            R"(SELECT COUNT("id") AS "totalOrder" FROM "TaxSummaryInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? {})",
            extra),
        params);
    if (!count) return std::unexpected(count.error());
    statistic = std::move(*count);
  }
  if (!rows->empty()) {
    auto products = load_tax_products(conn, session.shopId, distinct_product_ids(*rows));
    if (!products) return std::unexpected(products.error());
    // A row whose product is not found gets no Product key at all, unlike the goods-out list,
    // which sets it to null.
    for (Json& row : *rows)
      if (auto found = products->find(read_string_field(row, "productId")); found != products->end())
        row["Product"] = *found;
  }
  return Json{{"statisticInfo", std::move(statistic)}, {"products", std::move(*rows)}};
}

Result<Json> inventory_book_detail(DbConn& conn, const Session& session, const TaxBookPageQuery& query) {
  // The product id comes third, where both the page condition and the count below expect it.
  const std::vector<SqlValue> params{SqlValue{session.shopId}, SqlValue{query.tax_time_key},
                                     SqlValue{query.product_id}};
  auto rows = read_detail_page(conn,
                               R"("type", "quantity", "priceCost", "netAmount", "endQuantity", "endValue", "referFromId",
 "referFromName", "time")",
                               R"("productId" = ?)", params, query.page_index, true);
  if (!rows) return std::unexpected(rows.error());
  Json statistic;
  if (query.page_index == 0) {
    auto count = query_json_first_row(
        conn,
        R"(SELECT COUNT("lineId") AS "n" FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND "productId" = ?)",
        params);
    if (!count) return std::unexpected(count.error());
    auto product = select_first_row(conn, "Products", {StoreFilter::Eq("shopId", session.shopId),
                                                       StoreFilter::Eq("productId", query.product_id)});
    if (!product) return std::unexpected(product.error());
    auto summary = select_first_row(conn, "TaxSummaryInventories",
                                    {StoreFilter::Eq("shopId", session.shopId),
                                     StoreFilter::Eq("taxTimeKey", query.tax_time_key),
                                     StoreFilter::Eq("productId", query.product_id)});
    if (!summary) return std::unexpected(summary.error());
    // A missing product is no error: the merge then starts from an empty object.
    Json merged = *product ? std::move(**product) : Json::object();
    if (*summary)
      for (auto& [key, value] : (*summary)->items()) merged[key] = value;
    statistic = Json{{"totalOrder", integer_field(*count, "n")}, {"Product", std::move(merged)}};
  }
  return Json{{"statisticInfo", std::move(statistic)}, {"orders", std::move(*rows)}};
}

Result<Json> list_goods_out_costs(DbConn& conn, const Session& session, const TaxBookPageQuery& query) {
  // The third value is the line type, 0, which selects the goods-out lines for both the page and
  // the totals.
  const std::vector<SqlValue> params{SqlValue{session.shopId}, SqlValue{query.tax_time_key}, SqlValue{std::int64_t{0}}};
  auto rows = read_detail_page(conn,
                               R"("productId", "type", "quantity", "priceCost", "netAmount", "endQuantity", "endValue",
 "referFromId", "referFromName", "time")",
                               R"("type" = ?)", params, query.page_index, false);
  if (!rows) return std::unexpected(rows.error());
  if (!rows->empty()) {
    auto products = load_tax_products(conn, session.shopId, distinct_product_ids(*rows));
    if (!products) return std::unexpected(products.error());
    for (Json& row : *rows) {
      auto found = products->find(read_string_field(row, "productId"));
      const bool known = found != products->end();
      // Needs the note that read_detail_page has already set as a string. "Xuất kho đơn bán hàng
      // DH12" for a product named "Áo" becomes "Xuất kho đơn bán hàng DH12 (Áo)"; an unknown
      // product leaves the parentheses empty.
      row["note"] = fmt::format("{} ({})", row["note"].get<std::string>(),
                                known ? read_string_field(*found, "productName") : std::string());
      row["Product"] = known ? *found : Json();
    }
  }
  Json statistic;
  if (query.page_index == 0) {
    // Totals cover all goods-out lines of the quarter, not just this page. With no lines the count
    // is 0 and SUM gives null.
    auto totals = query_json_first_row(
        conn,
        R"(SELECT COUNT("lineId") AS "totalOrder", SUM("netAmount") AS "totalNetAmount" FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND "type" = ?)",
        params);
    if (!totals) return std::unexpected(totals.error());
    statistic = std::move(*totals);
  }
  return Json{{"statisticInfo", std::move(statistic)}, {"orders", std::move(*rows)}};
}

}  // namespace mirel
