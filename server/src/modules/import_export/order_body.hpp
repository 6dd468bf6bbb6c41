#pragma once
// The parts of an import order body that creating, updating and re-pricing
// check alike: the amount fields, the lines' products, and the three amount
// checks against the shop's currency.
#include <initializer_list>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// "validate" unless productAmount, netAmount, moneyDiscount and fee are
// numbers or numeric texts, discountValue is missing, null or numeric and
// discountType missing, null or a text; with `check_invoice_code`,
// invoiceCode missing, null or a text of at most 50 characters.
Status check_order_amount_fields(const Json& body, bool check_invoice_code);

// "NOT_EXIST_PRODUCT" unless every line's productId is a key of `products`.
Status require_line_products(const Json& lines, const Json& products);

// check_line_amounts with the body's productAmount, check_line_net_amount_split
// with its netAmount, then check_import_net_amount with the shop's currency.
Status check_order_amounts(const Json& body, const Json& lines, const Json& shop);

// The truth of a key of the shop's saleSettings object (allowImportAll,
// manualRecall); false when saleSettings is not an object.
bool shop_sale_setting(const Json& shop, std::string_view key);

// Sets `status` 2 (ordered) on every line.
void mark_lines_ordered(Json& lines);

}  // namespace mirel
