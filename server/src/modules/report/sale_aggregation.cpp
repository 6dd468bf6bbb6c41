#include "modules/report/sale_aggregation.hpp"

#include <fmt/format.h>
#include <string>
#include <utility>

#include "modules/report/cash_book_aggregation.hpp"
#include "modules/report/dashboard_indexes.hpp"
#include "modules/report/day_total_sums.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "modules/report/query_kit.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

constexpr const char* kStatusSumsSql =
    R"(SELECT t."statusOfOrder" AS "statusOfOrder", SUM(t."productAmount") AS "totalProductAmount", )"
    R"(SUM(t."netAmount") AS "totalNetAmount", SUM(t."moneyPay") AS "totalMoneyPay", )"
    R"(SUM(t."transportFee") AS "totalTransportFee", SUM(t."otherFee") AS "totalOtherFee", )"
    R"(SUM(t."moneyRedeem") AS "totalMoneyRedeem", SUM(t."moneyPromotion") AS "totalMoneyPromotion", )"
    R"(SUM(t."moneyDiscount") AS "totalMoneyDiscount", COUNT(t."orderId") AS "totalOrder", )"
    R"(SUM(t."moneyCost") AS "totalMoneyCost" FROM "SellOrders" t)";

Json zero_status_entry(int status) {
  Json entry = Json{{"statusOfOrder", status}};
  for (const char* key : {"totalProductAmount", "totalNetAmount", "totalTransportFee", "totalOtherFee",
                          "totalMoneyPromotion", "totalMoneyDiscount", "totalMoneyCost", "totalOrder",
                          "totalMoneyPay"})
    entry[key] = 0;
  return entry;
}

bool has_integer(const Json& row, std::string_view key, std::int64_t wanted) {
  const Json* value = member_of(row, key);
  return value != nullptr && value->is_number_integer() && value->get<std::int64_t>() == wanted;
}

bool has_category_row(const std::vector<Json>& rows, int type, const Json& id) {
  for (const Json& row : rows)
    if (has_integer(row, "type", type) && field_or_null(row, "classifyId") == id) return true;
  return false;
}

Json lay_out_cash_book(const std::vector<Json>& rows) {
  Json data = Json::object();
  for (const Json& row : rows) {
    const std::string type = json_value_text(field_or_null(row, "type"));
    Json& by_category = data[type];
    if (!by_category.is_object()) by_category = Json::object();
    by_category[json_value_text(field_or_null(row, "classifyId"))] = field_or_null(row, "totalAmount");
  }
  return data;
}

}  // namespace

Json status_totals_by_status(const std::vector<Json>& rows, Json (*zero_entry)(int)) {
  Json totals = Json::object();
  for (int status = 1; status <= 8; ++status) {
    const Json* found = nullptr;
    for (const Json& row : rows)
      if (has_integer(row, "statusOfOrder", status)) {
        found = &row;
        break;
      }
    totals[std::to_string(status)] = found != nullptr ? *found : zero_entry(status);
  }
  return totals;
}

std::vector<Json> collect_classify_ids(const Json& shop, std::string_view list_name) {
  std::vector<Json> ids;
  const Json* list = member_of(shop, list_name);
  if (list == nullptr || !list->is_array()) return ids;
  for (const Json& item : *list) ids.push_back(item.is_object() ? field_or_null(item, "id") : Json());
  return ids;
}

Result<SaleAggregation> aggregate_sales(DbConn& conn, std::string_view shop_id, const Json& shop,
                                        std::string_view start, std::string_view end, std::string_view time_type) {
  WhereBuilder where;
  where_eq_text(where, R"(t."shopId")", shop_id);
  where_between(where, time_type == "changeStatusTime" ? R"(t."changeStatusTime")" : R"(t."time")", start, end);
  using Of = DaySum::Of;
  const DaySumsQuery kept{&sale_day_totals(),
                          time_type == "changeStatusTime" ? 1u : 0u,
                          shop_id,
                          start,
                          end,
                          "statusOfOrder",
                          {{"totalProductAmount", Of::Amount, "productAmount"},
                           {"totalNetAmount", Of::Amount, "netAmount"},
                           {"totalMoneyPay", Of::Amount, "moneyPay"},
                           {"totalTransportFee", Of::Amount, "transportFee"},
                           {"totalOtherFee", Of::Amount, "otherFee"},
                           {"totalMoneyRedeem", Of::Amount, "moneyRedeem"},
                           {"totalMoneyPromotion", Of::Amount, "moneyPromotion"},
                           {"totalMoneyDiscount", Of::Amount, "moneyDiscount"},
                           {"totalOrder", Of::Counted, "orderId"},
                           {"totalMoneyCost", Of::Amount, "moneyCost"}}};
  auto sums = day_total_sums(
      conn, kept, std::string(kStatusSumsSql) + render_where(where.clauses) + R"( GROUP BY t."statusOfOrder")",
      where.params);
  if (!sums) return std::unexpected(std::move(sums.error()));
  SaleAggregation out;
  out.statusTotals = status_totals_by_status(*sums, zero_status_entry);

  // The orders in progress whatever their time, on the index of those orders
  // alone (dashboard_indexes.hpp), in the GROUP BY order.
  static const std::string processing_sql =
      fmt::format(R"(SELECT "kindOfOrder", "statusOfOrder", COUNT("orderId") AS "count" FROM "SellOrders" )"
                  R"(INDEXED BY "{}" WHERE "shopId" = ? AND {} GROUP BY "kindOfOrder", "statusOfOrder")",
                  kOrdersInProgressIndexName, kOrdersInProgressCondition);
  auto processing = query_json_rows(conn, processing_sql, {std::string(shop_id)});
  if (!processing) return std::unexpected(std::move(processing.error()));
  out.processingCounter = Json::array();
  for (Json& row : *processing) out.processingCounter.push_back(std::move(row));

  auto cash = aggregate_cash_book(conn, shop_id, start, end);
  if (!cash) return std::unexpected(std::move(cash.error()));
  for (const auto& [type, list] : {std::pair{1, "incomeClassifies"}, std::pair{2, "feeClassifies"}})
    for (const Json& id : collect_classify_ids(shop, list))
      if (!has_category_row(*cash, type, id)) cash->push_back(Json{{"type", type}, {"classifyId", id}, {"totalAmount", 0}});
  out.cashbookData = lay_out_cash_book(*cash);
  return out;
}

}  // namespace mirel
