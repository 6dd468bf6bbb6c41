/*
 * Checks that the amounts a client states for a document agree with its lines, discount and fee.
 * The functions share no state and can be called separately, but they differ in strictness: the
 * line amounts are compared as exact doubles, the net split at five decimals, and the document
 * total in whole units for VND. The products map is needed only for the stock-keeping check.
 */
#include "modules/import_export/line_checks.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Half up at five decimals.
double round5(double value) { return std::floor(value * 100000 + 0.5); }

}  // namespace

Status check_lines_inventory_enabled(const Json& lines, const Json& products, bool allow_untracked) {
  if (allow_untracked) return {};
  for (const Json& line : lines) {
    const Json& product = field_or_null(products, text_member(line, "productId"));
    if (!truthy_field(product, "enableInventory")) return fail_code("PRODUCT_NOT_ACTIVE_INVENTORY");
  }
  return {};
}

Status check_line_amounts(double product_amount, const Json& lines) {
  if (!lines.is_array() || lines.empty()) return fail_code(product_amount == 0 ? "ZERO_PRODUCT" : "NOT_MATCH_AMOUNT");
  std::unordered_set<std::string> seen;
  double sum = 0;
  for (const Json& line : lines) {
    std::string id = text_member(line, "productId");
    // The duplicate test comes before the quantity test, so a repeated product with quantity 0
    // answers DOUBLE_PRODUCT.
    if (seen.contains(id)) return fail_code("DOUBLE_PRODUCT");
    const double quantity = number_field(line, "quantity");
    // Written as a negation so that a NaN quantity is refused too.
    if (!(quantity > 0)) return fail_code("ZERO_QUANTITY");
    seen.insert(std::move(id));
    const double amount = number_field(line, "productAmount");
    // The client has to send the product as doubles give it: 0.1 x 3 is 0.30000000000000004, so a
    // stated 0.3 is refused.
    if (number_field(line, "priceCost") * quantity != amount) return fail_code("NOT_MATCH_AMOUNT");
    sum += amount;
  }
  if (product_amount != sum) return fail_code("NOT_MATCH_AMOUNT");
  return {};
}

Status check_line_net_amount_split(double net_amount, const Json& lines) {
  if (!lines.is_array() || lines.empty()) {
    return fail_code(round5(net_amount) == 0 ? "ZERO_PRODUCT" : "NOT_MATCH_AMOUNT");
  }
  double total = 0;
  for (const Json& line : lines) total += number_field(line, "priceCost") * number_field(line, "quantity");
  std::unordered_map<std::string, double> shares;
  for (const Json& line : lines) {
    const double weight = number_field(line, "priceCost") * number_field(line, "quantity");
    // With net_amount 90 and weights 20 and 10 the shares are 60 and 30; with both weights 0 each
    // line gets 45. Shares are keyed by productId, so this relies on the distinct ids that
    // check_line_amounts enforces.
    shares[text_member(line, "productId")] = total != 0 ? weight / total * net_amount : net_amount / static_cast<double>(lines.size());
  }
  double sum = 0;
  for (const Json& line : lines) {
    const double net = number_field(line, "netAmount");
    if (round5(net) != round5(shares[text_member(line, "productId")])) return fail_code("NOT_MATCH_AMOUNT");
    sum += net;
  }
  // Lines can each match and still fail here: 100 split over three equal lines accepts 33.33333
  // for each, but their sum 99.99999 is not 100.
  if (round5(sum) != round5(net_amount)) return fail_code("NOT_MATCH_AMOUNT");
  return {};
}

Status check_import_net_amount(const Json& body, const Json& currency) {
  const double product_amount = number_field(body, "productAmount");
  const Json& type = field_or_null(body, "discountType");
  const double value = number_field(body, "discountValue");
  double discount = 0;
  if (type.is_string() && type.get_ref<const std::string&>() == "$") {
    discount = value;
  } else if (is_value_truthy(type)) {
    // For productAmount 200 and discountValue 10 this takes off 20, where "$" takes off 10. With a
    // fee of 5 the expected total is 185 or 195.
    discount = value * product_amount / 100;
  }
  // An unreadable discount counts as none, while an unreadable productAmount, fee or netAmount
  // still ends in a refusal.
  if (std::isnan(discount)) discount = 0;
  double expected = (product_amount - discount) + number_field(body, "fee");
  double stated = number_field(body, "netAmount");
  if (currency.is_string() && currency.get_ref<const std::string&>() == "VND") {
    expected = std::floor(expected + 0.5);
    stated = std::floor(stated + 0.5);
  }
  if (std::isnan(expected) || std::isnan(stated) || expected != stated) return fail_code("NOT_MATCH_AMOUNT");
  return {};
}

}  // namespace mirel
