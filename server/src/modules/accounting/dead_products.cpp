/*
 * Keeps a per-quarter list of deleted products that the books still need, and moves their tax
 * lines to and from the tax identity of a live product. list_dead_products compares two stored
 * times to decide whether collect_dead_products must run again before it reads the list.
 * link_dead_product accepts only products already on that list, so a collection for the quarter
 * has to come first. Linking and unlinking change the product row and then the quarter's tax
 * lines; they mark the inventory book as changed but do not rebuild it.
 */
#include "modules/accounting/dead_products.hpp"

#include <fmt/format.h>

#include "modules/accounting/inventory_book_build.hpp"
#include "modules/accounting/tax_inventory_marker.hpp"
#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"
#include "store/local_keys.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The kinds of tax lines that make a deleted product dead in the quarter.
constexpr std::string_view kDeadLineKinds[] = {kReferSellOrder,   kReferImportOrder,  kReferExportOrder, kReferRepairOrder,
                                               kReferReturnOrder, kReferReturnImport, kReferRentOrder};

// The dead product's tax lines of [start, end) take the tax identity.
Status set_tax_lines_ptax_id(DbConn& conn, std::string_view shop_id, std::string_view product_id,
                             std::string_view ptax_id, const TaxPeriod& period) {
  // The time range is half open, so a line at the exact start of the next quarter keeps its
  // identity. Lines of other quarters are not touched either.
  auto updated = update_rows(conn, "TaxLines", Json{{"pTaxId", ptax_id}},
                             {StoreFilter::Eq("shopId", std::string(shop_id)),
                              StoreFilter::Eq("productId", std::string(product_id)),
                              StoreFilter::Ge("time", period.start), StoreFilter::Lt("time", period.end)});
  if (!updated) return std::unexpected(updated.error());
  return {};
}

// A stored time text as a signed 64-bit integer, or none.
std::optional<std::int64_t> stored_kv_millis(const std::optional<std::string>& text) {
  // A missing text and one that is not a number both give none, which list_dead_products takes as
  // an event that never happened.
  return text ? parse_signed_integer_text(*text) : std::nullopt;
}

}  // namespace

Status collect_dead_products(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key) {
  auto period = resolve_tax_period(tax_time_key);
  if (!period) return std::unexpected(period.error());
  // The closing stock comes from the summaries of the quarter before, so that quarter's book must
  // have been built for its stock to count here.
  auto previous_key = previous_tax_time_key(tax_time_key);
  if (!previous_key) return std::unexpected(previous_key.error());
  // The values must follow the order of the placeholders: shop and previous quarter for the
  // summaries, then shop, kinds, start and end for the tax lines, then the shop for Products.
  std::vector<SqlValue> params{SqlValue{std::string(shop_id)}, SqlValue{*previous_key},
                               SqlValue{std::string(shop_id)}};
  for (std::string_view kind : kDeadLineKinds) params.emplace_back(std::string(kind));
  params.emplace_back(period->start);
  params.emplace_back(period->end);
  params.emplace_back(std::string(shop_id));
  // UNION drops duplicates, so a product with both closing stock and lines in the quarter comes
  // out once. The join then keeps only the shop's inactive products. The number of kind
  // placeholders is taken from the array, so a kind added there needs no change in the SQL.
  auto candidates = query_json_rows(
      conn,
      fmt::format(R"(WITH candidates AS (SELECT "productId" FROM "TaxSummaryInventories" WHERE "shopId" = ?
 AND "taxTimeKey" = ? AND "endValue" > 0 UNION SELECT "productId" FROM "TaxLines" WHERE "shopId" = ?
 AND "referFromName" IN ({}) AND "time" >= ? AND "time" < ?)
 SELECT c."productId" FROM candidates c JOIN "Products" p ON p."productId" = c."productId"
 WHERE p."shopId" = ? AND p."active" = 0)",
                  make_sql_placeholders(std::size(kDeadLineKinds))),
      params);
  if (!candidates) return std::unexpected(candidates.error());
  const std::string now = format_now_iso();
  // One statement is prepared and bound again for each product. OR IGNORE passes over a row that
  // breaks a unique rule of the table, so collecting again does not fail on it. Rows are only
  // added here: a product that no longer qualifies stays listed.
  auto insert = conn.prepare(
      R"(INSERT OR IGNORE INTO "TaxDeadProducts" ("id","shopId","taxTimeKey","productId","createdAt","updatedAt") VALUES (?,?,?,?,?,?))");
  if (!insert) return std::unexpected(insert.error());
  for (const Json& row : *candidates) {
    insert->bind_all({SqlValue{generate_uuid()}, SqlValue{std::string(shop_id)}, SqlValue{std::string(tax_time_key)},
                      SqlValue{read_string_field(row, "productId")}, SqlValue{now}, SqlValue{now}});
    if (auto done = insert->run(); !done) return std::unexpected(done.error());
  }
  return {};
}

Result<Json> list_dead_products(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string key = read_tax_time_key(query);
  // The collection time is kept per shop and quarter, while the deletion time it is compared with
  // has one key that names neither. A deletion therefore makes the lists of all quarters due for
  // collection.
  const std::string build_key = fmt::format("buildDeadProductsTime:{}:{}", session.shopId, key);
  auto deleted_at = kv_get(conn, kDeleteProductTimeKey);
  if (!deleted_at) return std::unexpected(deleted_at.error());
  auto built_at = kv_get(conn, build_key);
  if (!built_at) return std::unexpected(built_at.error());
  const auto deleted = stored_kv_millis(*deleted_at);
  const auto built = stored_kv_millis(*built_at);
  // With a deletion at 2000, a collection at 1500 is repeated and one at 2000 is not. Without a
  // stored deletion time, one collection is enough.
  if (!built || (deleted && *built < *deleted)) {
    auto tx = Transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    // Each step runs only if the one before succeeded. The time is written in the same transaction
    // as the rows, so it is not committed for a collection that failed, and the next request tries
    // again.
    Status done = collect_dead_products(conn, session.shopId, key);
    if (done) done = kv_set(conn, build_key, std::to_string(get_now_millis()));
    if (done) done = tx->commit();
    if (!done) return std::unexpected(done.error());
  }
  // Products is joined twice, first as the dead product and then as the one it links to. The left
  // joins keep products that have no link, with nulls in the linked fields. The second sort key
  // makes the order stable for equal or missing names.
  auto rows = query_json_rows(
      conn,
      R"(SELECT tdp."productId" AS "deadProductId", pd."productName" AS "deadProductName", pd."unit" AS "deadUnit",
 pd."unitBase" AS "deadUnitBase", pd."ratioToBaseUnit" AS "deadRatioToBaseUnit", pd."linkToId" AS "linkedProductId",
 pl."productName" AS "linkedProductName", pl."unit" AS "linkedUnit", pl."unitBase" AS "linkedUnitBase",
 pl."ratioToBaseUnit" AS "linkedRatioToBaseUnit" FROM "TaxDeadProducts" tdp
 LEFT JOIN "Products" pd ON pd."productId" = tdp."productId" LEFT JOIN "Products" pl ON pl."productId" = pd."linkToId"
 WHERE tdp."shopId" = ? AND tdp."taxTimeKey" = ? ORDER BY pd."productName" NULLS LAST, tdp."productId")",
      {SqlValue{session.shopId}, SqlValue{key}});
  if (!rows) return std::unexpected(rows.error());
  if (auto mapped = map_rows_by_ids(conn, "Products", *rows, "deadProductId", {{"properties", "deadProperties"}});
      !mapped)
    return std::unexpected(mapped.error());
  if (auto mapped =
          map_rows_by_ids(conn, "Products", *rows, "linkedProductId", {{"properties", "linkedProperties"}});
      !mapped)
    return std::unexpected(mapped.error());
  return Json{{"products", std::move(*rows)}};
}

Result<Json> link_dead_product(DbConn& conn, const Session& session, const TaxQueryBody& input) {
  const std::string key = read_tax_time_key(input.query);
  const std::string dead_id = read_string_field(input.body, "dealProductId");
  const std::string alive_id = read_string_field(input.body, "aliveProductId");
  // The target must be active and belong to the session's shop, so a product cannot be linked to
  // another deleted one.
  auto alive = select_first_row(conn, "Products",
                                {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("productId", alive_id),
                                 StoreFilter::Eq("active", true)});
  if (!alive) return std::unexpected(alive.error());
  // Being on the list of this quarter is required; a deleted product that was not collected for it
  // is refused.
  auto dead = select_first_row(conn, "TaxDeadProducts",
                               {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("taxTimeKey", key),
                                StoreFilter::Eq("productId", dead_id)});
  if (!dead) return std::unexpected(dead.error());
  if (!*alive || !*dead)
    return fail_invalid_data(
        fmt::format("Không tìm thấy sản phẩm đang dùng hoặc sản phẩm đã bị xóa trong kỳ kế toán {}", key));
  const Json& ptax_id = field_or_null(**alive, "pTaxId");
  // The dead product takes over the live one's tax identity. An error in a later step returns
  // after this write, and undoing it is up to the caller's transaction.
  auto linked = update_rows(conn, "Products", Json{{"linkToId", alive_id}, {"pTaxId", ptax_id}},
                            {StoreFilter::Eq("productId", dead_id)});
  if (!linked) return std::unexpected(linked.error());
  auto period = resolve_tax_period(key);
  if (!period) return std::unexpected(period.error());
  // If the live product has no tax identity, the lines keep the one they had, though the product
  // row is linked all the same.
  if (is_value_truthy(ptax_id))
    if (auto done = set_tax_lines_ptax_id(conn, session.shopId, dead_id, json_text_null_as_empty(ptax_id), *period);
        !done)
      return std::unexpected(done.error());
  // build_tax_inventory reads opening rows by product, so this row would otherwise still give the
  // dead product an opening of its own in the quarter.
  auto dropped = delete_rows(conn, "TaxOpenInventories",
                             {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("taxTimeKey", key),
                              StoreFilter::Eq("productId", dead_id)});
  if (!dropped) return std::unexpected(dropped.error());
  if (auto marked = mark_tax_inventory_changed(conn, session.shopId); !marked) return std::unexpected(marked.error());
  return Json::object();
}

Result<Json> unlink_dead_product(DbConn& conn, const Session& session, const TaxQueryBody& input) {
  const std::string key = read_tax_time_key(input.query);
  const std::string dead_id = read_string_field(input.body, "dealProductId");
  // This copy is loaded before the update and still holds the old tax identity, which the test
  // further down needs.
  auto product = select_row_by_pk(conn, "Products", dead_id);
  if (!product) return std::unexpected(product.error());
  if (!*product || read_string_field(**product, "shopId") != session.shopId)
    return fail_invalid_data("Sản phẩm liên kết không tồn tại hoặc không thuộc shop hiện tại");
  auto period = resolve_tax_period(key);
  if (!period) return std::unexpected(period.error());
  // An unlinked product gets its own id as tax identity, not the one it may have had before the
  // link.
  auto unlinked = update_rows(conn, "Products", Json{{"linkToId", nullptr}, {"pTaxId", dead_id}},
                              {StoreFilter::Eq("productId", dead_id)});
  if (!unlinked) return std::unexpected(unlinked.error());
  // Tests the identity from before the update. A product "D" that was linked under "A" has its
  // lines of the quarter set back to "D"; one that had no identity leaves the lines and the book's
  // mark alone.
  if (truthy_field(**product, "pTaxId")) {
    if (auto done = set_tax_lines_ptax_id(conn, session.shopId, dead_id, dead_id, *period); !done)
      return std::unexpected(done.error());
    if (auto marked = mark_tax_inventory_changed(conn, session.shopId); !marked)
      return std::unexpected(marked.error());
  }
  return Json::object();
}

}  // namespace mirel
