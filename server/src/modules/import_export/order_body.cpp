/*
 * Checks an import order body in stages: the shape of its amount fields, the presence of its
 * products, then the arithmetic between header and lines. check_order_amounts reads its numbers
 * without testing their kind, so check_order_amount_fields belongs before it. A check stops at its
 * first refusal and changes nothing; only mark_lines_ordered writes to its argument.
 */
#include "modules/import_export/order_body.hpp"

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/line_checks.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The two flags are required and nullable: the four amounts must be present and not null, while
// the discount pair may be missing or null.
constexpr FieldRule kOrderAmountRules[] = {
    {"productAmount", FieldKind::Number, true, false}, {"netAmount", FieldKind::Number, true, false},
    {"moneyDiscount", FieldKind::Number, true, false}, {"fee", FieldKind::Number, true, false},
    {"discountValue", FieldKind::Number, false, true}, {"discountType", FieldKind::Text, false, true},
};
constexpr FieldRule kInvoiceCodeRules[] = {
    {.name = "invoiceCode", .kind = FieldKind::Text, .nullable = true, .max_chars = 50}};

}  // namespace

Status check_order_amount_fields(const Json& body, bool check_invoice_code) {
  // The amounts are checked first, so a body that is wrong in both respects gets the refusal for
  // the amounts.
  if (auto ok = check_fields(body, kOrderAmountRules); !ok) return ok;
  if (check_invoice_code) return check_fields(body, kInvoiceCodeRules);
  return {};
}

Status require_line_products(const Json& lines, const Json& products) {
  // A line without a text productId gives the empty text, which is looked up like any other id. An
  // empty list of lines passes.
  for (const std::string& id : line_product_ids_in_order(lines)) {
    if (!products.contains(id)) return fail_code("NOT_EXIST_PRODUCT");
  }
  return {};
}

Status check_order_amounts(const Json& body, const Json& lines, const Json& shop) {
  // The order decides which refusal the client sees when several amounts disagree.
  if (auto ok = check_line_amounts(number_field(body, "productAmount"), lines); !ok) return ok;
  if (auto ok = check_line_net_amount_split(number_field(body, "netAmount"), lines); !ok) return ok;
  return check_import_net_amount(body, field_or_null(shop, "currency"));
}

bool shop_sale_setting(const Json& shop, std::string_view key) {
  return truthy_field(field_or_null(shop, "saleSettings"), key);
}

// Edits the caller's lines in place and overwrites any status they already carry.
void mark_lines_ordered(Json& lines) {
  for (Json& line : lines) line["status"] = kImportStatusOrdered;
}

}  // namespace mirel
