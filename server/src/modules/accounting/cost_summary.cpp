/*
 * Turns a quarter's tax lines and cost records into the figures of the cost report.
 * query_vat_revenue_groups takes the revenue per VAT rate from the first of three sources that can
 * answer, and vat_group gives the rows of each source the same shape. build_cost_summary adds up
 * those groups, then reads the shop's cost entries and the goods-out lines of the stored inventory
 * book to fill the cost map. The goods-out figure is only as fresh as the last build of that book.
 */
#include "modules/accounting/cost_summary.hpp"

#include <string>

#include "modules/accounting/kept_revenue_sums.hpp"
#include "modules/accounting/revenue_fold.hpp"
#include "modules/accounting/revenue_sums.hpp"
#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A VAT group's answer from the cells of its rate and sums as the grouped
// statement gives them: the sums by make_json_number, totalTax the VAT.
Json vat_group(Json rate, const Json& net, const Json& vat_tax) {
  Json vat = make_json_number(read_json_f64(vat_tax));
  return Json{{"vatRate", std::move(rate)},
              {"totalNetAmount", make_json_number(read_json_f64(net))},
              {"totalVAT", vat},
              {"totalTax", vat}};
}

}  // namespace

std::vector<SqlValue> revenue_order_kinds() {
  return {SqlValue{std::string(kReferSellOrder)}, SqlValue{std::string(kReferRentOrder)},
          SqlValue{std::string(kReferRepairOrder)}, SqlValue{std::string(kReferReturnOrder)}};
}

// The sources are tried from kept sums to line fold to grouped SQL. An error from one ends the
// call, while an empty answer without an error passes on to the next.
Result<std::vector<Json>> query_vat_revenue_groups(DbConn& conn, std::string_view shop_id,
                                                   std::string_view tax_time_key, RevenueRead how) {
  auto period = resolve_tax_period(tax_time_key);
  if (!period) return std::unexpected(period.error());
  // The fold and the grouped statement share this condition and these parameters, so both count
  // the same lines.
  const RevenueLinesQuery lines{std::string(kRevenueLinesFrom) + std::string(kRatedCondition),
                                make_tax_book_params(Session{std::string(shop_id), {}}, period->start, period->end)};
  // The groups as the grouped statement's rows, then each as its answer.
  const std::initializer_list<RevenueCell> cells = {RevenueCell::VatRate, RevenueCell::Net, RevenueCell::Vat};
  // None means that no source has answered yet. An empty vector is an answer too, and stops the
  // search for a quarter without revenue.
  std::optional<std::vector<Json>> rows;
  if (how == RevenueRead::Kept) {
    auto kept = read_kept_revenue(conn, std::string(shop_id), period->start, period->end,
                                  {kRatedCondition, {}, RevenueGrouping::ByVatRate, std::nullopt, {}});
    if (!kept) return std::unexpected(kept.error());
    if (*kept) rows = revenue_group_rows(**kept, cells);
  }
  // A Kept read that found nothing also comes here; a Grouped read goes straight to the SQL below.
  if (how != RevenueRead::Grouped && !rows) {
    auto folded = fold_rate_groups(conn, lines, RevenueGrouping::ByVatRate, RateSums::NetAndTaxes);
    if (!folded) return std::unexpected(folded.error());
    if (*folded) rows = revenue_group_rows(**folded, cells);
  }
  if (!rows) {
    auto grouped = query_json_rows(conn,
                                   R"(SELECT tl."vatRate" AS "vatRate", )" + revenue_totals_sql({kNetSum, kVatSum}) +
                                       lines.from + R"(GROUP BY tl."vatRate" ORDER BY tl."vatRate")",
                                   lines.params);
    if (!grouped) return std::unexpected(grouped.error());
    rows = std::move(*grouped);
  }
  std::vector<Json> groups;
  for (const Json& row : *rows)
    groups.push_back(
        vat_group(field_or_null(row, "vatRate"), field_or_null(row, "totalNetAmount"), field_or_null(row, "totalVAT")));
  return groups;
}

Result<CostSummary> build_cost_summary(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key,
                                       RevenueRead how) {
  auto groups = query_vat_revenue_groups(conn, shop_id, tax_time_key, how);
  if (!groups) return std::unexpected(groups.error());
  CostSummary summary;
  for (const Json& group : *groups) summary.total_revenue += number_field(group, "totalNetAmount");

  const std::vector<SqlValue> key_params{SqlValue{std::string(shop_id)}, SqlValue{std::string(tax_time_key)}};
  // Grouping leaves one row per type, so the loop below meets no type twice.
  auto by_type = query_json_rows(
      conn,
      R"(SELECT "type", SUM("amount") AS "totalAmount" FROM "TaxCosts" WHERE "shopId" = ? AND "taxTimeKey" = ? GROUP BY "type")",
      key_params);
  if (!by_type) return std::unexpected(by_type.error());
  // Type 0 is what build_inventory_book_lines writes for goods going out. Without GROUP BY the sum
  // gives one row even when no line matches.
  auto goods_out = query_json_first_row(
      conn,
      R"(SELECT SUM("netAmount") AS "total" FROM "TaxDetailInventories" WHERE "shopId" = ? AND "taxTimeKey" = ? AND "type" = ?)",
      {SqlValue{std::string(shop_id)}, SqlValue{std::string(tax_time_key)}, SqlValue{std::int64_t{0}}});
  if (!goods_out) return std::unexpected(goods_out.error());

  Json& map = summary.cost_map = Json::object();
  // Set before the entries are added: goods out of 700 and type-1 entries of 50 end as 750.
  map["1"] = make_json_number(number_field(*goods_out, "total"));
  for (const char* key : {"2", "3", "4", "5", "6"}) map[key] = 0;
  for (const Json& row : *by_type) {
    std::string key = read_string_field(row, "type");
    auto found = map.find(key);
    if (found == map.end()) {
      // The amount of an unlisted type is not carried into the map.
      map[key] = nullptr;
      continue;
    }
    *found = make_json_number(read_json_f64(*found) + number_field(row, "totalAmount"));
  }
  return summary;
}

}  // namespace mirel
