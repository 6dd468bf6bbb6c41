#include "modules/accounting/sold_line_make_up.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "modules/accounting/tax_entries.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// A line's place in its sale as a return names it: (orderLineId, productId)
// of the sold line, (parentLineId, productId) of the return line.
std::string sold_key(std::string_view line_id, std::string_view product_id) {
  std::string key(line_id);
  key += '\x1f';
  key += product_id;
  return key;
}

// Whether a line of that kind of order can be given back: a sale's, a
// repair's or a rental's (a return's own lines are not).
bool is_returnable_kind(std::int64_t kind) {
  return kind == kOrderKindSale || kind == kOrderKindRepair || kind == kOrderKindRent;
}

// The parent's returnable lines by sold_key.
Result<std::unordered_map<std::string, Json>> read_sold_lines(DbConn& conn, std::string_view shop_id,
                                                              std::string_view parent_id) {
  auto rows = select_rows(
      conn, "SellLines",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::Eq("orderId", std::string(parent_id))},
                 .columns = std::vector<FieldName>{"orderLineId", "productId", "productType", "kindOfOrder"},
                 .index = {"orderId"}});
  if (!rows) return fail(rows.error());
  std::unordered_map<std::string, Json> by_key;
  for (Json& row : *rows) {
    if (!is_returnable_kind(integer_field(row, "kindOfOrder"))) continue;
    by_key.try_emplace(sold_key(scalar_text_field(row, "orderLineId"), scalar_text_field(row, "productId")),
                       std::move(row));
  }
  return by_key;
}

}  // namespace

Result<SoldLineMakeUp> take_sold_line_make_up(DbConn& conn, std::string_view shop_id, std::string_view parent_id,
                                              std::vector<Json>& lines, std::string_view line_key) {
  SoldLineMakeUp out;
  const bool names_sold_lines =
      std::any_of(lines.begin(), lines.end(), [](const Json& line) { return truthy_field(line, "parentLineId"); });
  if (parent_id.empty() || !names_sold_lines) return out;
  auto sold = read_sold_lines(conn, shop_id, parent_id);
  if (!sold) return fail(sold.error());

  auto take = [&](Json& line, const Json& sold_line) {
    line["productType"] = field_or_null(sold_line, "productType");
    std::string key = scalar_text_field(line, line_key);
    if (integer_field(sold_line, "kindOfOrder") == kOrderKindRent) out.rent_line_keys.insert(key);
    out.line_keys.insert(std::move(key));
  };
  // A plain sold line lends its productType at once, and so does a
  // rental's; one with a make-up (a rental's too) waits for its rows (by
  // its orderLineId, the parent's breakdown key). A plain rental line never
  // takes rows: the rental rule read none for it (rent_rule.hpp).
  std::unordered_map<std::string, std::vector<std::pair<Json*, const Json*>>> waiting;
  for (Json& line : lines) {
    if (!truthy_field(line, "parentLineId")) continue;
    auto found = sold->find(sold_key(scalar_text_field(line, "parentLineId"), scalar_text_field(line, "productId")));
    if (found == sold->end()) continue;
    const Json& sold_line = found->second;
    const bool made_up = line_reads_breakdowns(sold_line);
    if (!made_up || integer_field(sold_line, "kindOfOrder") == kOrderKindRent) take(line, sold_line);
    if (made_up) waiting[scalar_text_field(sold_line, "orderLineId")].emplace_back(&line, &sold_line);
  }
  if (waiting.empty()) return out;

  auto rows = select_rows(
      conn, "LineBreakdowns",
      StoreQuery{.filters = {StoreFilter::Eq("referFromId", std::string(parent_id))}, .index = {"referFromId"}});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    auto takers = waiting.find(scalar_text_field(row, "lineId"));
    if (takers == waiting.end()) continue;
    for (auto [line, sold_line] : takers->second) {
      Json& copy = out.breakdowns.emplace_back(row);
      copy["lineId"] = scalar_text_field(*line, line_key);
      take(*line, *sold_line);
    }
  }
  return out;
}

Result<std::vector<TaxLineEntry>> take_parent_rates(DbConn& conn, std::string_view shop_id,
                                                    std::string_view parent_id, std::vector<TaxLineEntry> entries) {
  if (parent_id.empty() || entries.empty()) return entries;
  // A repair books as a sale does ("Sell_Order"); the return's own kind and
  // the stock documents are never a parent.
  auto rows = select_rows(
      conn, "TaxLines",
      StoreQuery{.filters = {StoreFilter::Eq("referFromId", std::string(parent_id)),
                             StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::In("referFromName", {Json(kReferSellOrder), Json(kReferRentOrder)})},
                 .columns = std::vector<FieldName>{"productId", "taxMoney", "taxStock", "vatRate", "tncnRate"}});
  if (!rows) return fail(rows.error());
  auto row_of = [&](const TaxLineEntry& entry, bool stock) -> const Json* {
    for (const Json& row : *rows)
      if (scalar_text_field(row, "productId") == entry.product_id && truthy_field(row, "taxMoney") == entry.tax_money &&
          truthy_field(row, "taxStock") == stock)
        return &row;
    return nullptr;
  };
  bool roles_moved = false;
  for (TaxLineEntry& entry : entries) {
    const Json* row = row_of(entry, entry.tax_stock);
    if (!row && (row = row_of(entry, !entry.tax_stock))) {
      entry.tax_stock = !entry.tax_stock;
      roles_moved = true;
    }
    if (!row) continue;
    entry.vat_rate = read_number_or(*row, "vatRate", entry.vat_rate);
    entry.tncn_rate = read_number_or(*row, "tncnRate", entry.tncn_rate);
  }
  return roles_moved ? merge_tax_entries(std::move(entries)) : entries;
}

}  // namespace mirel
