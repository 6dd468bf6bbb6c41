/*
 * Changes the note of one export order, and reads one order together with its lines. Both look the
 * order up by id and shop together, so another shop's order gets the same answer as one that does
 * not exist. The detail leaves the joining of lines and products to read_lines_with_products and
 * nests the result in the order row.
 */
#include "modules/import_export/export_order_reads.hpp"

#include <array>
#include <vector>

#include "modules/import_export/export_order_record.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The product view of a detail line.
constexpr std::array<std::string_view, 16> kExportLineProductColumns = {
    "productId", "productName", "units",     "ratioToBaseUnit", "unit",     "unitBase",    "skuCode",        "images",
    "variantImages", "classifies", "properties", "classifyId",  "price", "priceCost", "noInventory", "enableInventory"};

}  // namespace

Result<Json> change_export_order_note(DbConn& conn, const Session& session, const Json& body) {
  // Taking a text reference needs orderId to be present and a text, so the body must have been
  // checked before this call.
  const std::string& order_id = body["orderId"].get_ref<const std::string&>();
  auto order = select_first_row(conn, kExportOrdersTable, {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId)});
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  const Json& note = body["note"];
  // textSearch is replaced as a whole, so warehouseCode has to go in again beside the new note;
  // without it the list's text search would stop finding the order by its code.
  const Json changes = {
      {"note", note},
      {"noteImages", body["noteImages"]},
      {"textSearch", normalize_search_text({search_part(field_or_null(**order, "warehouseCode")), search_part(note)})}};
  if (auto n = update_rows(conn, kExportOrdersTable, changes, {F::Eq("orderId", order_id)}); !n) return fail(n.error());
  return Json::object();
}

Result<Json> serve_export_order_detail(DbConn& conn, const Session& session, const std::string& order_id) {
  auto order = select_first_row(conn, kExportOrdersTable, {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId)});
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  auto lines = read_lines_with_products(conn, kExportLinesTable, Json(order_id), kExportLineProductColumns);
  if (!lines) return fail(lines.error());
  Json detail = std::move(**order);
  detail["ExportLines"] = Json(std::move(*lines));
  return Json{{"exportOrder", std::move(detail)}};
}

}  // namespace mirel
