#include "modules/import_export/order_body.hpp"

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/line_checks.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status check_order_amount_fields(const Json& body, std::initializer_list<std::string_view> numeric_keys,
                                 bool check_invoice_code) {
  if (auto ok = require_numeric_fields(body, numeric_keys); !ok) return ok;
  if (auto ok = validate_optional_numeric_field(body, "discountValue"); !ok) return ok;
  if (auto ok = validate_optional_text_field(body, "discountType", false); !ok) return ok;
  if (check_invoice_code) return validate_optional_text_field(body, "invoiceCode", true);
  return {};
}

Status require_line_products(const Json& lines, const Json& products) {
  for (const std::string& id : line_product_ids_in_order(lines)) {
    if (!products.contains(id)) return fail_code("NOT_EXIST_PRODUCT");
  }
  return {};
}

Status check_order_amounts(const Json& body, const Json& lines, const Json& shop) {
  if (auto ok = check_line_amounts(number_field(body, "productAmount"), lines); !ok) return ok;
  if (auto ok = check_line_net_amount_split(number_field(body, "netAmount"), lines); !ok) return ok;
  return check_import_net_amount(body, field_or_null(shop, "currency"));
}

bool shop_sale_setting(const Json& shop, std::string_view key) {
  return truthy_field(field_or_null(shop, "saleSettings"), key);
}

void mark_lines_ordered(Json& lines) {
  for (Json& line : lines) line["status"] = kImportStatusOrdered;
}

}  // namespace mirel
