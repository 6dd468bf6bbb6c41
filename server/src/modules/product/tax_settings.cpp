/*
 * Checks and applies the tax settings of one product. read_tax_info_update validates the body and
 * evens out its opening amounts; update_product_tax_info then makes its refusals on the loaded
 * product before it writes the tax fields, the period's opening stock and the changed mark, in
 * that order. A failure in a later step is returned with the earlier writes already made, so the
 * caller's transaction has to undo them.
 */
#include "modules/product/tax_settings.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/accounting/tax_inventory_marker.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr FieldRule kTaxInfoUpdateRules[] = {{"productId", FieldKind::NonEmptyText, true, false}};
constexpr std::array<std::string_view, 3> kTaxFields = {"isTaxGoods", "vatRate", "tncnRate"};
constexpr const char* kBaseUnitOnlyMessage =
    "Chỉ áp dụng cài đặt thuế cho đơn vị cơ sở của sản phẩm. Vui lòng chọn đơn vị cơ sở (đơn vị nhỏ nhất) thay "
    "vì đơn vị quy đổi.";

// An opening amount that the books take as no opening at all.
bool opening_amount_reads_as_zero(const Json* value) {
  if (!value) return false;
  if (value->is_object()) return true;
  if (value->is_string()) {
    auto n = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
    // Text that does not parse counts as zero, as does " 0.0 " once trimmed; "12" does not.
    return !n || *n == 0;
  }
  if (value->is_number() || value->is_boolean()) return read_json_f64(*value) == 0;
  return false;
}

Status write_tax_fields(DbConn& conn, const Session& session, const Json& product, const Json& body) {
  Json changes = Json::object();
  // Only members the body holds are copied, so an absent rate keeps its stored value.
  for (std::string_view key : kTaxFields) {
    if (const Json* value = member_of(body, key)) changes[std::string(key)] = *value;
  }
  const Json& classify = field_or_null(product, "classifyId");
  // With several units the update goes by classifyId, so that all unit rows of the variant get the
  // same tax fields; the shop filter confines it to the session's shop.
  const bool one_unit = array_field_or_empty(product, "units").size() == 1;
  // A variant id that is no text names no variant: only the product's row.
  auto changed = one_unit || !classify.is_string()
                     ? update_product_by_id(conn, text_member(product, "productId"), changes)
                     : update_rows(conn, kProductsTable, changes,
                                   {StoreFilter::Eq("classifyId", classify), StoreFilter::Eq("shopId", session.shopId)});
  if (!changed) return fail(changed.error());
  return {};
}

}  // namespace

Result<Json> read_tax_info_update(Json& body) {
  if (auto ok = check_fields(body, kTaxInfoUpdateRules); !ok) return fail(ok.error());
  // One zero amount clears both: openQuantity 10 with openValue 0 becomes 0 and 0. A body that
  // holds neither is left without them.
  if (opening_amount_reads_as_zero(member_of(body, "openValue")) ||
      opening_amount_reads_as_zero(member_of(body, "openQuantity"))) {
    body["openQuantity"] = 0;
    body["openValue"] = 0;
  }
  return std::move(body);
}

Result<Json> update_product_tax_info(DbConn& conn, const Session& session, const Json& body) {
  const std::string product_id = text_member(body, "productId");
  auto found = load_active_products_with_columns(conn, session.shopId, {product_id}, std::nullopt);
  if (!found) return fail(found.error());
  if (found->empty()) return fail_code("NOT_EXIST_PRODUCT");
  const Json& product = found->front();
  if (number_field(product, "ratioToBaseUnit") > 1) return fail_invalid_data(kBaseUnitOnlyMessage);
  if (truthy_field(product, "containId") && number_field(body, "openType") == 1)
    return fail_code("CONTAIN_PRODUCT_NOT_ALLOW_OPEN_VALUE");

  if (auto ok = write_tax_fields(conn, session, product, body); !ok) return fail(ok.error());
  // When either flag is falsy a null body is passed on, which removes the period's opening row
  // instead of writing it.
  const bool opening = truthy_field(body, "isTaxGoods") && truthy_field(body, "openType");
  if (auto ok = write_tax_opening_stock(conn, session.shopId, field_or_null(product, "productId"),
                                        field_or_null(body, "taxTimeKey"), opening ? &body : nullptr);
      !ok)
    return fail(ok.error());
  if (auto ok = mark_tax_inventory_changed(conn, session.shopId); !ok) return fail(ok.error());
  return Json::object();
}

}  // namespace mirel
