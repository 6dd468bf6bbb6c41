#pragma once
// The rental rule: how a rental's line is booked, and a return's line that
// gives one back. At most one entry per line, with its whole quantity and
// money; the component shares of tax_entries.hpp are not used. Pure over the
// order already loaded; nothing here fails.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/accounting/tax_entries.hpp"
#include "modules/accounting/tax_lines.hpp"

namespace mirel {

// Appends the line's entry to `out`: the held product at quantity x
// containQuantity (1 when unreadable), both roles at its own rates, when the
// line is not plain (line_reads_breakdowns) and the last of its breakdown
// rows (the group under the line's `line_key`) for its product has a truthy
// containId; else the product at its own rates
// with stock when it hasReducedValue, or as a service at 5 % / 2 % without
// stock. A product (or held product) missing from the order's products
// gives nothing.
void rent_line_entries(const TaxLineContext& context, const OrderTaxContext& order, const Json& line,
                       std::string_view line_key, std::vector<TaxLineEntry>& out);

}  // namespace mirel
