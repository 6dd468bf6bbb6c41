#include "modules/accounting/cost_summary.hpp"

#include <string>

#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

std::vector<SqlValue> revenue_order_kinds() {
  return {SqlValue{std::string(kReferSellOrder)}, SqlValue{std::string(kReferRentOrder)},
          SqlValue{std::string(kReferRepairOrder)}, SqlValue{std::string(kReferReturnOrder)}};
}

Result<std::vector<Json>> query_vat_revenue_groups(DbConn& conn, std::string_view shop_id,
                                                   std::string_view tax_time_key) {
  auto period = resolve_tax_period(tax_time_key);
  if (!period) return std::unexpected(period.error());
  std::vector<SqlValue> params{SqlValue{std::string(shop_id)}};
  for (auto& kind : revenue_order_kinds()) params.push_back(std::move(kind));
  params.push_back(SqlValue{period->start});
  params.push_back(SqlValue{period->end});
  auto rows = query_json_rows(
      conn,
      R"(SELECT sl."vatRate" AS "vatRate", SUM(sl."netAmount") AS "totalNetAmount",
 SUM(sl."netAmount" * (sl."vatRate" / 100.0)) AS "totalVAT" FROM "TaxLines" sl
 WHERE sl."shopId" = ? AND sl."referFromName" IN (?,?,?,?) AND sl."time" >= ? AND sl."time" < ?
 AND sl."taxMoney" = 1 AND sl."vatRate" != -1 AND sl."tncnRate" != -1
 GROUP BY sl."vatRate" ORDER BY sl."vatRate")",
      params);
  if (!rows) return std::unexpected(rows.error());
  std::vector<Json> groups;
  groups.reserve(rows->size());
  for (const Json& row : *rows) {
    Json vat = make_json_number(number_field(row, "totalVAT"));
    groups.push_back(Json{{"vatRate", field_or_null(row, "vatRate")},
                          {"totalNetAmount", make_json_number(number_field(row, "totalNetAmount"))},
                          {"totalVAT", vat},
                          {"totalTax", vat}});
  }
  return groups;
}

Result<CostSummary> build_cost_summary(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key) {
  auto groups = query_vat_revenue_groups(conn, shop_id, tax_time_key);
  if (!groups) return std::unexpected(groups.error());
  CostSummary summary;
  for (const Json& group : *groups) summary.total_revenue += number_field(group, "totalNetAmount");

  const std::vector<SqlValue> key_params{SqlValue{std::string(shop_id)}, SqlValue{std::string(tax_time_key)}};
  auto by_type = query_json_rows(
      conn,
      R"(SELECT "type", SUM("amount") AS "totalAmount" FROM "TaxCosts" WHERE "shopId" = ? AND "taxTimeKey" = ? GROUP BY "type")",
      key_params);
  if (!by_type) return std::unexpected(by_type.error());
  auto goods_out = query_json_first_row(
      conn,
      R"(SELECT SUM("netAmount") AS "total" FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND "type" = ?)",
      {SqlValue{std::string(shop_id)}, SqlValue{std::string(tax_time_key)}, SqlValue{std::int64_t{0}}});
  if (!goods_out) return std::unexpected(goods_out.error());

  Json& map = summary.cost_map = Json::object();
  map["1"] = make_json_number(number_field(*goods_out, "total"));
  for (const char* key : {"2", "3", "4", "5", "6"}) map[key] = 0;
  for (const Json& row : *by_type) {
    std::string key = read_string_field(row, "type");
    auto found = map.find(key);
    if (found == map.end()) {
      map[key] = nullptr;
      continue;
    }
    *found = make_json_number(read_json_f64(*found) + number_field(row, "totalAmount"));
  }
  return summary;
}

}  // namespace mirel
