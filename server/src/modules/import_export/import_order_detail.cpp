/*
 * Answers one order with its supplier, lines and payments from the shared detail loader, and runs
 * a second query for its returns only when the order's returnLevel calls for it.
 */
#include "modules/import_export/import_order_detail.hpp"

#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

Result<std::string> read_import_order_detail_query(const QueryParams& query) {
  const std::string* order_id = query.get("orderId");
  // A missing key gives a null pointer, so that test must come before the one for an empty text.
  if (!order_id || order_id->empty()) return fail_validate();
  return *order_id;
}

Result<Json> serve_import_order_detail(DbConn& conn, const Session& session, const std::string& order_id) {
  auto detail = load_import_order_detail(conn, order_id, session.shopId, kImportLineProductColumns,
                                         std::span<const std::string_view>(kImportContactColumns));
  if (!detail) return fail(detail.error());
  if (!*detail) return fail_code("NOT_EXIST_IMPORT_ORDER");
  Json order = std::move(**detail);
  if (number_field(order, "returnLevel") != 0) {
    // The key is set even when no row matches: an empty returnOrders means returnLevel was not 0
    // but no return was found, while an order with returnLevel 0 has no such key.
    auto returns = select_rows(conn, kImportOrdersTable,
                               StoreQuery{.filters = {F::Eq("shopId", session.shopId), F::Eq("parentId", order_id),
                                                      F::Eq("status", kReturnImportStatus)},
                                          .columns = std::vector<FieldName>{"orderId", "metaInfo", "warehouseCode",
                                                                            "netAmount", "moneyPay", "time"}});
    if (!returns) return fail(returns.error());
    order["returnOrders"] = Json(std::move(*returns));
  }
  return Json{{"importOrder", std::move(order)}};
}

}  // namespace mirel
