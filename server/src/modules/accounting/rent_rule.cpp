/*
 * Picks one of three bookings for a rental line (the product held in its place, the product
 * itself, or a service) from the order's preloaded products and breakdown groups, and appends it
 * to `out`, or leaves `out` as it was when a product lookup fails.
 */
#include "modules/accounting/rent_rule.hpp"

#include <utility>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

void rent_line_entries(const TaxLineContext& context, const OrderTaxContext& order, const Json& line,
                       std::string_view line_key, std::vector<TaxLineEntry>& out) {
  static const std::vector<Json> kNoRows;
  auto found = order.product_map().find(scalar_text_field(line, "productId"));
  if (found == order.product_map().end()) return;
  const Json& product = found->second;
  const double hours = number_field(line, "quantity");
  const double amount = number_field(line, "netAmount");
  // A plain line (as every rental stores its lines) is booked without its
  // rows, whatever else the order holds.
  auto group = line_reads_breakdowns(line) ? order.breakdowns_by_line.find(scalar_text_field(line, line_key))
                                           : order.breakdowns_by_line.end();
  const std::vector<Json>& rows = group == order.breakdowns_by_line.end() ? kNoRows : group->second;
  const std::string own_id = scalar_text_field(product, "productId");
  const Json* own = nullptr;
  // Walking from the end makes the last matching row win: a later row without containId hides an
  // earlier one that has it, and the line falls to the cases below.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (scalar_text_field(*it, "lineProductId") == own_id) {
      own = &*it;
      break;
    }
  if (own && truthy_field(*own, "containId")) {
    auto held = order.product_map().find(scalar_text_field(*own, "containId"));
    if (held == order.product_map().end()) return;
    // Only the quantity is scaled: quantity 3 with containQuantity 2 books 6 of the held product
    // at the line's unchanged netAmount.
    const double contain = present_number(member_of(*own, "containQuantity")).value_or(1);
    out.push_back(make_tax_line_entry(context, held->second, hours * contain, amount, true, true));
  } else if (truthy_field(product, "hasReducedValue")) {
    out.push_back(make_tax_line_entry(context, product, hours, amount, true, true));
  } else {
    out.push_back(make_tax_line_entry(context, product, hours, amount, true, false, std::pair{5.0, 2.0}));
  }
}

}  // namespace mirel
