/*
 * Deletes an import order only after it has been found in the session's shop, has passed the debt
 * check and has proved to be cancelled; the refusals all come before the first delete.
 */
#include "modules/import_export/import_order_delete.hpp"

#include "modules/import_export/debt_offset_guard.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

using F = StoreFilter;

namespace {
constexpr FieldRule kImportDeleteRules[] = {{"orderId", FieldKind::NonEmptyText, true, false}};
}  // namespace

Result<std::string> check_delete_import_order_body(Json& raw) {
  auto body = pick_import_body_fields(raw, {"orderId"});
  if (!body) return fail(body.error());
  if (auto ok = check_fields(*body, kImportDeleteRules); !ok) return fail(ok.error());
  return (*body)["orderId"].get<std::string>();
}

Result<Json> delete_import_order(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = find_import_order(conn, order_id, session.shopId);
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  // The guard runs before the status test, so an order stopped by both is answered with the
  // guard's error.
  if (import_money_from_debt(**order) > 0) {
    if (auto ok = check_order_debt_not_offset(conn, session.shopId, order_id); !ok) return fail(ok.error());
  }
  if (integer_field(**order, "status") != kImportStatusCancelled) {
    return fail(make_invalid_data_error("Chỉ có thể xóa đơn nhập đã ở trạng thái Đã hủy"));
  }
  // Lines go before their order, and both deletes also filter by shop.
  auto lines = delete_rows(conn, kImportLinesTable, {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId)});
  if (!lines) return fail(lines.error());
  // The status is repeated in the filter, so the statement itself can remove only a cancelled row.
  auto removed = delete_rows(
      conn, kImportOrdersTable,
      {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId), F::Eq("status", kImportStatusCancelled)});
  if (!removed) return fail(removed.error());
  return Json::object();
}

}  // namespace mirel
