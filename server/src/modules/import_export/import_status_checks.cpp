/*
 * Loads an import order and refuses a status change that its debts, change time, returned goods or
 * products rule out. load_order_for_status_change comes first, because the other functions work on
 * the order object it gives. load_order_products then builds the map that check_all_line_products
 * tests against the same lines. A refusal is a fixed code, while a store error is handed up as it
 * came.
 */
#include "modules/import_export/import_status_checks.hpp"

#include <cmath>
#include <span>

#include "modules/import_export/debt_offset_guard.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/import_status_change.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kStatusProductColumns[] = {"productId", "productName", "units",  "ratioToBaseUnit", "unit",
                                                      "unitBase",  "skuCode",     "images", "variantImages"};

}  // namespace

Result<Json> load_order_for_status_change(DbConn& conn, const Session& session, std::string_view order_id) {
  auto order = load_import_order_detail(conn, order_id, session.shopId, kStatusProductColumns,
                                        std::span<const std::string_view>(kImportContactColumns));
  if (!order) return fail(order.error());
  // Two failures are kept apart: the outer result holds a store error, the inner value is empty
  // when the lookup found no order.
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  return std::move(**order);
}

Status check_import_debt_not_offset(DbConn& conn, const Session& session, const Json& order) {
  if (import_money_from_debt(order) <= 0) return {};
  return check_order_debt_not_offset(conn, session.shopId, text_member(order, "orderId"));
}

Status check_change_time(const Json& order, std::string_view time) {
  // An equal time is refused too. An order whose changeStatusTime does not normalise to a time
  // accepts whatever time is given.
  if (time_text_not_after(time, field_or_null(order, "changeStatusTime")))
    return fail_code("TIME_CHANGE_STATUS_INVALID");
  return {};
}

Status check_no_return_items(const Json& order) {
  double level = number_field(order, "returnLevel");
  if (std::isnan(level) || level != 0 || truthy_field(field_or_null(order, "extraInfo"), "returnImportId")) {
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
  }
  return {};
}

Result<Json> check_no_debt_payments(DbConn& conn, const Session& session, const Json& order) {
  auto debt = find_order_debt_pay_book(conn, text_member(order, "orderId"), session.shopId);
  if (!debt) return fail(debt.error());
  // No debt entry is a success with null, so callers must test the value before reading fields
  // from it.
  if (!*debt) return Json(nullptr);
  if (number_field(**debt, "paid") > 0) {
    auto supplier = find_active_contact_of_shop(conn, text_member(order, "contactId"), session.shopId);
    if (!supplier) return fail(supplier.error());
    // A paid entry blocks only while the supplier lookup finds a contact; otherwise the entry is
    // returned despite its payments.
    if (*supplier) return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY");
  }
  return std::move(**debt);
}

Result<Json> load_order_products(DbConn& conn, const Session& session, const Json& order) {
  return load_line_products_map(conn, session.shopId,
                                line_product_ids_in_order(array_field_or_empty(order, "ImportLines")));
}

Status check_all_line_products(const Json& order, const Json& products) {
  for (const std::string& id : line_product_ids_in_order(array_field_or_empty(order, "ImportLines"))) {
    if (member_of(products, id) == nullptr) return fail_code("NOT_EXIST_PRODUCT");
  }
  return {};
}

}  // namespace mirel
