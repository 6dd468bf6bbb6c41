/*
 * Values a shop's stock for a quarter at one average cost per product and stores the result as
 * movement lines and product summaries. build_tax_inventory loads the openings and stock lines,
 * works out the averages, lets build_inventory_book_lines run through the movements, and then
 * replaces the stored rows. The totals map is shared by these steps and must hold openings and
 * averages before the run starts. Each quarter can open from the summary of the one before, so
 * quarters have to be built in time order. Stored times and a status text tell whether a build is
 * due and how the last one ended.
 */
#include "modules/accounting/inventory_book_build.hpp"

#include <cmath>
#include <fmt/format.h>

#include "modules/accounting/tax_inventory_marker.hpp"
#include "modules/accounting/tax_period.hpp"
#include "modules/events/refer_names.hpp"
#include "store/json_rows.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// The one kind that enters at its own price and feeds the average cost.
constexpr std::string_view kBookPurchaseKind = kReferImportOrder;
// Also goods in, but valued at the average cost and left out of it.
constexpr std::string_view kBookReturnKind = kReferReturnOrder;

// The quarter's stock lines of active tax goods, booked on the product that
// carries the line's tax identity, in time order.
constexpr std::string_view kStockLinesSql =
    R"(SELECT p."productId" AS "productId", tl."referFromId", tl."referFromName", tl."quantity", tl."netAmount", tl."time"
 FROM "TaxLines" tl JOIN "Products" p ON p."pTaxId" = tl."pTaxId" AND p."shopId" = tl."shopId" AND p."active" = 1
 AND p."isTaxGoods" = 1 WHERE tl."shopId" = ? AND tl."taxStock" = 1 AND tl."time" >= ? AND tl."time" < ?
 ORDER BY tl."time" ASC)";

// An opening pair for the product, appended to the order when it is new.
void set_opening(std::unordered_map<std::string, InventoryTotals>& totals, std::vector<std::string>& order,
                 const std::string& product_id, double quantity, double value) {
  // A second call for the same product replaces its whole entry but keeps its place in the order.
  // The caller relies on this to let open rows override the previous closing.
  auto [it, inserted] = totals.try_emplace(product_id);
  if (inserted) order.push_back(product_id);
  it->second = InventoryTotals{.openQuantity = quantity, .openValue = value};
}

// A stored time text (optional sign, digits, within 64 bits), or none.
std::optional<std::int64_t> stored_millis(DbConn& conn, const std::string& key, Status& status) {
  // None can mean a missing value, an unreadable one or a failed read. Only the last sets status,
  // so callers must check it before they use the result.
  auto value = kv_get(conn, key);
  if (!value) {
    status = std::unexpected(value.error());
    return std::nullopt;
  }
  if (!*value) return std::nullopt;
  return parse_signed_integer_text(**value);
}

}  // namespace

std::vector<StoreFilter> tax_period_filters(std::string_view shop_id, std::string_view tax_time_key) {
  return {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("taxTimeKey", std::string(tax_time_key))};
}

Result<std::string> previous_tax_time_key(std::string_view tax_time_key) {
  auto quarter = parse_tax_time_key(tax_time_key);
  if (!quarter) return std::unexpected(quarter.error());
  // The first quarter steps back into the year before; otherwise "2025-Q3" gives "2025-Q2".
  if (quarter->quarter == 1) return fmt::format("{}-Q4", quarter->year - 1);
  return fmt::format("{}-Q{}", quarter->year, quarter->quarter - 1);
}

std::string tax_inventory_built_key(std::string_view shop_id, std::string_view tax_time_key) {
  return fmt::format("taxInventoryBuiltAt:{}:{}", shop_id, tax_time_key);
}
std::string tax_inventory_status_key(std::string_view shop_id, std::string_view tax_time_key) {
  return fmt::format("taxInventoryBuildStatus:{}:{}", shop_id, tax_time_key);
}

std::vector<Json> build_inventory_book_lines(const std::vector<Json>& stock_lines,
                                             std::unordered_map<std::string, InventoryTotals>& totals,
                                             const std::unordered_map<std::string, double>& average_costs) {
  std::vector<Json> lines;
  lines.reserve(stock_lines.size());
  for (const Json& line : stock_lines) {
    const std::string product_id = read_string_field(line, "productId");
    const std::string kind = read_string_field(line, "referFromName");
    // A product missing from the map would get a zero entry here. In a build it would also be
    // missing from the caller's order and so get no summary row.
    InventoryTotals& t = totals[product_id];
    const auto cost = average_costs.find(product_id);
    const double average = cost == average_costs.end() ? 0 : cost->second;
    const double raw_quantity = number_field(line, "quantity");
    // The sign is dropped because the kind alone decides the direction; returns, for example, are
    // stored negative.
    const double quantity = std::fabs(raw_quantity);
    // These defaults fit sales and all other goods out; the branches below change what differs for
    // goods in.
    double price_cost = average;
    double amount = quantity * average;
    int type = 0;
    if (kind == kBookPurchaseKind) {
      const double line_amount = number_field(line, "netAmount");
      // A purchase of 4 for 200 gives a price of 50. A zero quantity gives price 0 and avoids the
      // division, but the amount still counts.
      price_cost = raw_quantity == 0 ? 0 : std::fabs(line_amount / raw_quantity);
      amount = std::fabs(line_amount);
      type = 1;
    } else if (kind == kBookReturnKind) {
      // Only the direction changes, so returned goods come back at the same average cost at which
      // they left.
      type = 1;
    }
    // The totals move before the line is written, so each line shows the stock after it. With 20
    // in stock worth 240 and an average of 12, a sale of 5 leaves 15 worth 180.
    if (type == 1) {
      t.endQuantity += quantity;
      t.endValue += amount;
      t.importQuantity += quantity;
      t.importValue += amount;
    } else {
      // Nothing stops at zero: a product sold before its purchase is booked shows negative stock
      // until the purchase line.
      t.endQuantity -= quantity;
      t.endValue -= amount;
      t.exportQuantity += quantity;
      t.exportValue += amount;
    }
    lines.push_back(Json{{"productId", product_id},
                         {"type", type},
                         {"quantity", quantity},
                         {"priceCost", price_cost},
                         {"netAmount", amount},
                         {"endQuantity", t.endQuantity},
                         {"endValue", t.endValue},
                         {"referFromId", field_or_null(line, "referFromId")},
                         {"referFromName", kind},
                         {"time", field_or_null(line, "time")}});
  }
  return lines;
}

Status build_tax_inventory(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key) {
  auto period = resolve_tax_period(tax_time_key);
  if (!period) return std::unexpected(period.error());
  // All input is read before the first delete, so a bad key or a failed read leaves the stored
  // book as it was.
  auto stock_lines = query_json_rows(
      conn, kStockLinesSql, {SqlValue{std::string(shop_id)}, SqlValue{period->start}, SqlValue{period->end}});
  if (!stock_lines) return std::unexpected(stock_lines.error());
  auto previous_key = previous_tax_time_key(tax_time_key);
  if (!previous_key) return std::unexpected(previous_key.error());
  auto open_rows = select_rows(conn, "TaxOpenInventories", StoreQuery{.filters = tax_period_filters(shop_id, tax_time_key)});
  if (!open_rows) return std::unexpected(open_rows.error());
  auto previous_rows =
      select_rows(conn, "TaxSummaryInventories", StoreQuery{.filters = tax_period_filters(shop_id, *previous_key)});
  if (!previous_rows) return std::unexpected(previous_rows.error());

  std::unordered_map<std::string, InventoryTotals> totals;
  std::vector<std::string> order;
  // The previous closing goes in first and the quarter's open rows second, because the later call
  // wins. A closing of 8 with an open row of 10 opens at 10.
  for (const Json& row : *previous_rows)
    set_opening(totals, order, read_string_field(row, "productId"), number_field(row, "endQuantity"),
                number_field(row, "endValue"));
  for (const Json& row : *open_rows)
    set_opening(totals, order, read_string_field(row, "productId"), number_field(row, "openQuantity"),
                number_field(row, "openValue"));
  // The average covers the whole quarter, so all purchases are added up before any movement is
  // valued. This pass also gives an entry to products that have lines but no opening.
  for (const Json& line : *stock_lines) {
    const std::string product_id = read_string_field(line, "productId");
    auto [it, inserted] = totals.try_emplace(product_id);
    if (inserted) order.push_back(product_id);
    if (read_string_field(line, "referFromName") == kBookPurchaseKind) {
      it->second.purchaseQuantity += std::fabs(number_field(line, "quantity"));
      it->second.purchaseValue += std::fabs(number_field(line, "netAmount"));
    }
  }
  std::unordered_map<std::string, double> average_costs;
  for (auto& [product_id, t] : totals) {
    const double quantity = t.openQuantity + t.purchaseQuantity;
    // An opening of 10 worth 100 and purchases of 10 worth 140 give 240 / 20 = 12, used even for
    // sales before the purchase. With no quantity or a negative one the cost is 0.
    average_costs[product_id] = quantity > 0 ? (t.openValue + t.purchaseValue) / quantity : 0;
    // The running stock starts from the opening, so this must come before the lines are built.
    t.endQuantity = t.openQuantity;
    t.endValue = t.openValue;
  }
  std::vector<Json> book = build_inventory_book_lines(*stock_lines, totals, average_costs);

  // The quarter's old lines are removed first, so building again replaces the book and does not
  // double it.
  if (auto gone = delete_rows(conn, "TaxDetailInventories", tax_period_filters(shop_id, tax_time_key)); !gone)
    return std::unexpected(gone.error());
  for (Json& line : book) {
    line["taxTimeKey"] = tax_time_key;
    line["shopId"] = shop_id;
    if (auto done = insert_row_only(conn, "TaxDetailInventories", line); !done) return done;
  }
  if (auto gone = delete_rows(conn, "TaxSummaryInventories", tax_period_filters(shop_id, tax_time_key)); !gone)
    return std::unexpected(gone.error());
  // Follows the order list because an unordered_map has no fixed order: products with an opening
  // first, then the others as their first line appears.
  for (const std::string& product_id : order) {
    const InventoryTotals& t = totals.at(product_id);
    // Only quantities count here. A product with an opening value but no quantity and no movement
    // gets no summary, so that value is not carried into the next quarter.
    if (t.openQuantity == 0 && t.importQuantity == 0 && t.exportQuantity == 0) continue;
    Json row{{"shopId", shop_id},           {"taxTimeKey", tax_time_key},      {"productId", product_id},
             {"openQuantity", t.openQuantity}, {"openValue", t.openValue},     {"importQuantity", t.importQuantity},
             {"importValue", t.importValue}, {"exportQuantity", t.exportQuantity}, {"exportValue", t.exportValue},
             {"endQuantity", t.endQuantity}, {"endValue", t.endValue}};
    if (auto done = insert_row_only(conn, "TaxSummaryInventories", row); !done) return done;
  }
  return {};
}

// Checks only that a key was given; its form is checked when the period is resolved.
Result<std::string> read_required_tax_time_key(const QueryParams& query) {
  std::string key = read_tax_time_key(query);
  if (key.empty()) return fail_invalid_data(std::string(kChooseTaxPeriodMessage));
  return key;
}

Result<Json> build_tax_inventory_book(DbConn& conn, const Session& session, const std::string& tax_time_key) {
  if (auto built = build_tax_inventory(conn, session.shopId, tax_time_key); !built)
    return std::unexpected(built.error());
  // The time is taken after the rebuild and, like the status, is written only when the rebuild
  // succeeded.
  if (auto stamped = kv_set(conn, tax_inventory_built_key(session.shopId, tax_time_key), std::to_string(get_now_millis()));
      !stamped)
    return std::unexpected(stamped.error());
  if (auto marked = kv_set(conn, tax_inventory_status_key(session.shopId, tax_time_key), "completed"); !marked)
    return std::unexpected(marked.error());
  return Json{{"buildStatus", "completed"}};
}

Status mark_tax_inventory_build_failed(DbConn& conn, const Session& session, const std::string& tax_time_key) {
  return kv_set(conn, tax_inventory_status_key(session.shopId, tax_time_key), "error");
}

Result<Json> tax_inventory_build_status(DbConn& conn, const Session& session, const std::string& tax_time_key) {
  Status status;
  // Both reads share one status, so it is checked after each of them; the second read would not
  // clear an error of the first.
  auto changed = stored_millis(conn, tax_inventory_changed_key(session.shopId), status);
  if (!status) return std::unexpected(status.error());
  auto built = stored_millis(conn, tax_inventory_built_key(session.shopId, tax_time_key), status);
  if (!status) return std::unexpected(status.error());
  auto text = kv_get(conn, tax_inventory_status_key(session.shopId, tax_time_key));
  if (!text) return std::unexpected(text.error());
  // A change at 500 after a build at 400 needs a build, and equal times do not. With no recorded
  // change the answer is false, even if the quarter was never built.
  const bool needs_build = changed && (!built || *changed > *built);
  return Json{{"needsBuild", needs_build},
              {"buildStatus", *text ? Json(**text) : Json()},
              {"lastChangedAt", changed ? Json(*changed) : Json()},
              {"lastBuiltAt", built ? Json(*built) : Json()}};
}

}  // namespace mirel
