/*
 * Checks the recall items of a completion and turns them into a total worth and return lines. The
 * check has to come first, because the later functions read quantity and price untested and a
 * missing number would spread as NaN. Worth and lines use the same product: items of 2 x 50 and 1
 * x 30 give lines of 100 and 30 and a worth of 130.
 */
#include "modules/rent_order/recall_lines.hpp"

#include <algorithm>

#include "modules/events/sell_order.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/orders/stock_limits.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

double recall_quantity(const Json& item) { return number_field_or_nan(item, "itemQuantity"); }
double recall_price(const Json& item) { return number_field_or_nan(item, "price"); }

}  // namespace

Status check_recall_items(std::span<const Json> recalls) {
  for (const Json& item : recalls) {
    if (auto st = check_fields(item, kRecallItemRules); !st) return st;
    // kRecallItemRules sets no lower bound, so 0 and negative quantities are refused here; the
    // negation catches NaN as well.
    if (!(recall_quantity(item) > 0)) return fail_validate();
  }
  return {};
}

bool has_recall_completion_lines(std::span<const Json> lines) {
  return has_recall_or_reduced_value_lines(lines) ||
         std::ranges::any_of(lines, [](const Json& line) { return line_product_flag(line, "containId"); });
}

double recall_items_value(std::span<const Json> recalls) {
  double sum = 0;
  for (const Json& item : recalls) sum += recall_quantity(item) * recall_price(item);
  return sum;
}

std::vector<Json> build_rent_recall_return_lines(std::span<const Json> recalls) {
  std::vector<Json> lines;
  lines.reserve(recalls.size());
  for (const Json& item : recalls) {
    const double quantity = recall_quantity(item);
    const double price = recall_price(item);
    // The lines carry no cost yet; store_rent_recall_return adds priceCost before it computes
    // totals.
    lines.push_back(Json{{"parentLineId", nullptr},
                         {"productId", clone_field_value(item, "productId")},
                         {"productAmount", make_json_number(quantity * price)},
                         {"priceReal", make_json_number(price)},
                         {"quantity", make_json_number(quantity)},
                         {"kindOfOrder", kOrderKindReturn},
                         {"note", nullptr}});
  }
  return lines;
}

}  // namespace mirel
