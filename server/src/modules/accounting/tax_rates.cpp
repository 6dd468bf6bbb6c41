#include "modules/accounting/tax_rates.hpp"

#include <fmt/format.h>

#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "store/record_query.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The rows applyTaxRate moves to the identity's rates: the shop's revenue
// rows of the identity `id` in the quarter, of the order kinds given, as a
// condition on the TaxLines named `table` (empty: the table updated). One
// condition for the rows and for the search of their returns' rows.
StoreFilter moved_rows(std::string_view table, const std::string& shop_id, const std::string& id,
                       const TaxPeriod& period, const std::vector<Json>& kinds) {
  const std::string t = table.empty() ? std::string() : fmt::format("{}.", table);
  std::vector<Json> values{shop_id, id, period.start, period.end};
  values.insert(values.end(), kinds.begin(), kinds.end());
  return StoreFilter::Raw(fmt::format(R"({0}"shopId" = ? AND {0}"pTaxId" = ? AND {0}"taxMoney" = 1)"
                                      R"( AND {0}"time" >= ? AND {0}"time" < ? AND {0}"referFromName" IN ({1}))",
                                      t, make_sql_placeholders(kinds.size())),
                          std::move(values));
}

// A return's rows carry the rates of the rows of its parent order they take
// back (sold_line_make_up.hpp), so the rows of the returns of the orders
// whose moved rows just took `changes` take them too, whatever quarter the
// return fell in: from the moved rows (on the (shopId, pTaxId) index) to
// their returns (SellOrders' (shopId, parentId)) and the returns' rows of
// the same product and roles (the unique key).
Result<std::int64_t> move_returns_with_their_orders(DbConn& conn, const std::string& shop_id, StoreFilter moved,
                                                    const Json& changes) {
  moved.values.emplace_back(kReferReturnOrder);
  return update_rows(
      conn, "TaxLines", changes,
      {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("referFromName", kReferReturnOrder),
       StoreFilter::Raw(fmt::format(
                            R"("lineId" IN (SELECT r."lineId" FROM "TaxLines" p)"
                            R"( JOIN "SellOrders" o ON o."shopId" = p."shopId" AND o."parentId" = p."referFromId")"
                            R"( JOIN "TaxLines" r ON r."referFromId" = o."orderId" AND r."productId" = p."productId")"
                            R"( AND r."taxMoney" = p."taxMoney" AND r."taxStock" = p."taxStock")"
                            R"( WHERE {} AND r."referFromName" = ?))",
                            moved.text),
                        std::move(moved.values))});
}

}  // namespace

Result<Json> apply_tax_rate(DbConn& conn, const Session& session, const QueryParams& query) {
  auto period = resolve_tax_period(read_tax_time_key(query));
  if (!period) return std::unexpected(period.error());
  auto identities = query_json_rows(
      conn,
      R"(SELECT DISTINCT "pTaxId" FROM "TaxLines" WHERE "shopId" = ? AND "referFromName" IN (?,?,?)
 AND "time" >= ? AND "time" < ? AND "taxMoney" = 1 AND "pTaxId" IS NOT NULL)",
      {SqlValue{session.shopId}, SqlValue{std::string(kReferSellOrder)}, SqlValue{std::string(kReferRepairOrder)},
       SqlValue{std::string(kReferRentOrder)}, SqlValue{period->start}, SqlValue{period->end}});
  if (!identities) return std::unexpected(identities.error());
  if (identities->empty()) return Json::object();
  std::vector<SqlValue> params{SqlValue{session.shopId}};
  for (const Json& row : *identities) params.emplace_back(read_string_field(row, "pTaxId"));
  auto products = query_json_rows(
      conn,
      fmt::format(R"(SELECT "pTaxId", "hasReducedValue", "vatRate", "tncnRate" FROM "Products"
 WHERE "shopId" = ? AND "pTaxId" IN ({}) AND "active" = 1 ORDER BY "productId")",
                  make_sql_placeholders(identities->size())),
      params);
  if (!products) return std::unexpected(products.error());
  for (const Json& product : *products) {
    const std::string id = read_string_field(product, "pTaxId");
    // A row without both rates would blank required columns of the lines.
    if (id == session.shopId || field_or_null(product, "vatRate").is_null() ||
        field_or_null(product, "tncnRate").is_null())
      continue;
    std::vector<Json> kinds{kReferSellOrder, kReferRepairOrder};
    if (truthy_field(product, "hasReducedValue")) kinds.emplace_back(kReferRentOrder);
    const Json changes{{"vatRate", field_or_null(product, "vatRate")},
                       {"tncnRate", field_or_null(product, "tncnRate")}};
    auto updated = update_rows(conn, "TaxLines", changes, {moved_rows("", session.shopId, id, *period, kinds)});
    if (!updated) return std::unexpected(updated.error());
    auto followed =
        move_returns_with_their_orders(conn, session.shopId, moved_rows("p", session.shopId, id, *period, kinds), changes);
    if (!followed) return std::unexpected(followed.error());
  }
  return Json::object();
}

Result<Json> count_negative_inventory(DbConn& conn, const Session& session, const QueryParams& query) {
  auto row = query_json_first_row(
      conn,
      R"(SELECT COUNT(*) AS "count" FROM "TaxSummaryInventories" WHERE "shopId" = ? AND "taxTimeKey" = ?
 AND ("openQuantity" < 0 OR "importQuantity" < 0 OR "exportQuantity" < 0 OR "endQuantity" < 0))",
      {SqlValue{session.shopId}, SqlValue{read_tax_time_key(query)}});
  if (!row) return std::unexpected(row.error());
  return Json{{"count", integer_field(*row, "count")}};
}

}  // namespace mirel
