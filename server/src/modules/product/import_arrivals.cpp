/*
 * Keeps product rows in step with import orders by applying event payloads as store writes.
 * Changes to noArriving go through add_arriving line by line, while stock, cost and import prices
 * are written for a whole variant through set_classify_entry, once per classifyId however many
 * lines name it. apply_import_status_change picks the handler from the old and new status. The
 * first failing write ends the work at once and leaves earlier writes in place, so callers need a
 * transaction around each call.
 */
#include "modules/product/import_arrivals.hpp"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/events/import_export.hpp"
#include "modules/product/classify_stock.hpp"
#include "modules/product/product_table.hpp"
#include "modules/product/received_sell_prices.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kArriving = "noArriving";

// The result refers into the order rather than to a copy, so the payload has to outlive the loops
// over it.
const Json& import_lines(const Json& order) { return array_field_or_empty(order, "ImportLines"); }

// The quantity is signed and added to the stored value, so repeated lines of one product add up:
// lines of 3 and 2 raise noArriving by 5, and the same lines negated take 5 off again.
Status add_arriving(DbConn& conn, const std::string& product_id, double quantity) {
  return increment_product_fields(conn, {{std::string(kArriving), quantity}}, product_id);
}

// The line's product in the map, or nullptr when missing or null.
const Json* arriving_product(const Json& products, const Json& line) {
  // The map is keyed by text, so the line's id is turned into text before the lookup, in the same
  // way as for the store writes.
  const Json* product = member_of(products, json_text_whole_as_integer(member_of(line, "productId")));
  return product && !product->is_null() ? product : nullptr;
}

// The classify entry's stock and cost (noInventory, priceCost) on the
// variant's unit rows, then its cost change carried on.
Status set_classify_entry(DbConn& conn, const Json& product, const std::string& classify_id, const Json* entry,
                          ClassifyUnitValues values) {
  // Without an entry, stock and cost stay unset in the values, but the write below still runs for
  // whatever the caller put in fixed and per_unit.
  if (entry) {
    values.base_stock = present_number_field(*entry, "noInventory");
    values.base_cost = present_number_field(*entry, "priceCost");
  }
  if (auto written = write_classify_unit_values(conn, product, classify_id, values); !written) return written;
  if (!entry) return {};
  // Carrying the cost on needs both the previous and the new cost; an entry that lacks either one
  // ends here with its unit rows already written.
  const std::optional<double> previous = present_number_field(*entry, "previousPriceCost");
  if (!previous || !values.base_cost) return {};
  return propagate_classify_cost_change(conn, product, *previous, *values.base_cost);
}

// An entry that is present but null counts as missing, so callers have one case to test.
const Json* classify_entry(const Json& classifies, const std::string& classify_id) {
  const Json* entry = member_of(classifies, classify_id);
  return entry && !entry->is_null() ? entry : nullptr;
}

// Lines serve here just to find the variants touched; their quantities are not read, because the
// receipt already took them off noArriving.
Status cancel_received_import(DbConn& conn, const Json& lines, const Json& products, const Json& classifies) {
  std::unordered_set<std::string> handled;
  for (const Json& line : lines) {
    const Json* product = arriving_product(products, line);
    if (!product) continue;
    const std::string classify_id = text_member(*product, "classifyId");
    const Json* entry = classify_entry(classifies, classify_id);
    // Two lines for different units of one variant share a classifyId, so the second stops here
    // and the cost change is not carried on twice.
    if (!entry || !handled.insert(classify_id).second) continue;
    if (auto done = set_classify_entry(conn, *product, classify_id, entry, {}); !done) return done;
  }
  return {};
}

// "{classifyId}.{unit id}" -> the line's priceCost (null when missing); a
// later line of the same unit wins.
std::unordered_map<std::string, Json> import_prices_by_unit(const Json& lines, const Json& products) {
  std::unordered_map<std::string, Json> prices;
  for (const Json& line : lines) {
    const Json* product = arriving_product(products, line);
    if (!product) continue;
    const Json* unit_id = member_of(*product, "unitId");
    // Unit 7 of variant c1 gives "c1.7". receive_ordered_import builds the same key from the
    // variant's unit ids, so both places must change together.
    std::string key = text_member(*product, "classifyId") + "." + (unit_id ? json_text_whole_as_integer(unit_id) : std::string());
    prices[std::move(key)] = field_or_null(line, "priceCost");
  }
  return prices;
}

// Works at two levels in one loop: each line with a known product lowers noArriving and may
// reprice its own row, then the first line of each variant writes the values shared by all its
// units.
Status receive_ordered_import(DbConn& conn, const Json& payload, const Json& lines, const Json& products,
                              const Json& classifies) {
  // Gathered from all lines up front, because a variant is written at its first line and later
  // lines may hold the prices of its other units.
  const auto prices = import_prices_by_unit(lines, products);
  // Copies of the rows whose sell prices a line changed, so that a later
  // line of the same product starts from them; other rows are read in place.
  std::unordered_map<std::string, Json> repriced;
  std::unordered_set<std::string> handled;
  for (const Json& line : lines) {
    const Json* stored = arriving_product(products, line);
    if (!stored) continue;
    const std::string product_id = json_text_whole_as_integer(member_of(line, "productId"));
    auto copy = repriced.find(product_id);
    if (auto done = add_arriving(conn, product_id, -number_field(line, "quantity")); !done) return done;
    if (truthy_field(line, "allowChangePrice")) {
      if (copy == repriced.end()) copy = repriced.emplace(product_id, *stored).first;
      if (auto done = apply_received_sell_prices(conn, line, copy->second, product_id); !done) return done;
    }
    const Json& product = copy == repriced.end() ? *stored : copy->second;
    const std::string classify_id = text_member(product, "classifyId");
    // This check has to stay below the arrival and sell price steps, which are due for every line,
    // also when an earlier line already wrote the variant.
    if (!handled.insert(classify_id).second) continue;
    ClassifyUnitValues values;
    values.fixed["lastUpdatedAt"] = field_or_null(payload, "time");
    // The callback holds references to this pass's classify_id and to prices, so it must not be
    // kept beyond this iteration. A unit without a line gets no priceImport change, while a line
    // without a priceCost sets null.
    values.per_unit = [&](const Json& unit, Json& changes) {
      auto price = prices.find(classify_id + "." + json_text_whole_as_integer(member_of(unit, "id")));
      if (price != prices.end()) changes["priceImport"] = price->second;
    };
    const Json* entry = classify_entry(classifies, classify_id);
    // Called even when the entry is null, so that lastUpdatedAt and the import prices are still
    // written.
    if (auto done = set_classify_entry(conn, product, classify_id, entry, std::move(values)); !done) return done;
  }
  return {};
}

// No variant is tracked here: each line takes its own quantity back off its own row, repeated
// products included.
Status cancel_ordered_import(DbConn& conn, const Json& lines, const Json& products) {
  for (const Json& line : lines) {
    if (!arriving_product(products, line)) continue;
    if (auto done = add_arriving(conn, json_text_whole_as_integer(member_of(line, "productId")), -number_field(line, "quantity")); !done)
      return done;
  }
  return {};
}

}  // namespace

// Takes every line as it stands: neither the order's status nor a product map is consulted, unlike
// in the functions below.
Status add_import_arrivals(DbConn& conn, const Json& payload) {
  for (const Json& line : import_lines(field_or_null(payload, "importOrder"))) {
    if (auto done = add_arriving(conn, json_text_whole_as_integer(member_of(line, "productId")), number_field(line, "quantity")); !done)
      return done;
  }
  return {};
}

// Runs the same loop twice with opposite signs. An ordered line edited from 5 to 8 writes -5 and
// then +8, a net rise of 3.
Status move_edited_import_arrivals(DbConn& conn, const Json& payload) {
  struct Pass {
    std::string_view order, products;
    double sign;
  };
  for (const Pass& pass : {Pass{"oldImportOrder", "mapOldProducts", -1}, Pass{"newImportOrder", "mapNewProducts", 1}}) {
    const Json& order = field_or_null(payload, pass.order);
    // Each version is judged by its own status, so an edit that moves an order into or out of the
    // ordered state runs one pass alone.
    if (integer_field(order, "status") != kImportStatusOrdered) continue;
    const Json& products = field_or_null(payload, pass.products);
    for (const Json& line : import_lines(order)) {
      if (!arriving_product(products, line)) continue;
      const double quantity = pass.sign * number_field(line, "quantity");
      if (auto done = add_arriving(conn, json_text_whole_as_integer(member_of(line, "productId")), quantity); !done) return done;
    }
  }
  return {};
}

// The receipt and both cancellations are told apart by the pair of statuses, not by the new one
// alone: cancelling an order must undo stock and cost after receipt, but just noArriving before
// it.
Status apply_import_status_change(DbConn& conn, const Json& payload) {
  const std::int64_t from = integer_field(payload, "oldStatus");
  const std::int64_t to = integer_field(payload, "newStatus");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& lines = import_lines(field_or_null(payload, "importOrder"));
  if (from == kImportStatusCompleted && to == kImportStatusCancelled)
    return cancel_received_import(conn, lines, products, classifies);
  if (from == kImportStatusOrdered && to == kImportStatusCompleted)
    return receive_ordered_import(conn, payload, lines, products, classifies);
  if (from == kImportStatusOrdered && to == kImportStatusCancelled) return cancel_ordered_import(conn, lines, products);
  return {};
}

}  // namespace mirel
