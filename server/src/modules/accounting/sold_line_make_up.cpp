#include "modules/accounting/sold_line_make_up.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "modules/accounting/tax_entries.hpp"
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

// The sale's lines by sold_key; a rental's or repair's lines (whose booking
// follows other rules) are left out.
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
    if (integer_field(row, "kindOfOrder") != kOrderKindSale) continue;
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

  // A plain sold line lends its productType at once; one with a make-up
  // waits for its rows (by its orderLineId, the sale's breakdown key).
  std::unordered_map<std::string, std::vector<std::pair<Json*, const Json*>>> waiting;
  for (Json& line : lines) {
    if (!truthy_field(line, "parentLineId")) continue;
    auto found = sold->find(sold_key(scalar_text_field(line, "parentLineId"), scalar_text_field(line, "productId")));
    if (found == sold->end()) continue;
    const Json& sold_line = found->second;
    if (line_reads_breakdowns(sold_line)) {
      waiting[scalar_text_field(sold_line, "orderLineId")].emplace_back(&line, &sold_line);
      continue;
    }
    line["productType"] = field_or_null(sold_line, "productType");
    out.line_keys.insert(scalar_text_field(line, line_key));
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
      (*line)["productType"] = field_or_null(*sold_line, "productType");
      out.line_keys.insert(scalar_text_field(*line, line_key));
    }
  }
  return out;
}

}  // namespace mirel
