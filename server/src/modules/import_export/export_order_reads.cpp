#include "modules/import_export/export_order_reads.hpp"

#include <array>
#include <vector>

#include "modules/import_export/export_order_record.hpp"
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

// The product views of the lines, keyed by productId, in one read.
Result<Json> export_line_products(DbConn& conn, const std::vector<Json>& lines) {
  std::vector<Json> ids;
  for (const Json& line : lines) {
    if (const Json& id = field_or_null(line, "productId"); id.is_string()) ids.push_back(id);
  }
  Json by_id = Json::object();
  if (ids.empty()) return by_id;
  auto products = select_rows(conn, "Products",
                              StoreQuery{.filters = {F::In("productId", std::move(ids))},
                                         .columns = std::vector<FieldName>(kExportLineProductColumns.begin(),
                                                                           kExportLineProductColumns.end())});
  if (!products) return fail(products.error());
  for (Json& product : *products) {
    const std::string key = text_member(product, "productId");
    if (!by_id.contains(key)) by_id[key] = std::move(product);
  }
  return by_id;
}

}  // namespace

Result<Json> change_export_order_note(DbConn& conn, const Session& session, const Json& body) {
  const std::string& order_id = body["orderId"].get_ref<const std::string&>();
  auto order = select_first_row(conn, kExportOrdersTable, {F::Eq("orderId", order_id), F::Eq("shopId", session.shopId)});
  if (!order) return fail(order.error());
  if (!*order) return fail_code("NOT_EXIST_ORDER");
  const Json& note = body["note"];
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
  auto lines = select_rows(conn, kExportLinesTable, StoreQuery{.filters = {F::Eq("orderId", order_id)}});
  if (!lines) return fail(lines.error());
  auto products = export_line_products(conn, *lines);
  if (!products) return fail(products.error());
  for (Json& line : *lines) {
    const Json& id = field_or_null(line, "productId");
    line["Product"] = id.is_string() && products->contains(id.get_ref<const std::string&>())
                          ? (*products)[id.get_ref<const std::string&>()]
                          : Json();
  }
  Json detail = std::move(**order);
  detail["ExportLines"] = Json(std::move(*lines));
  return Json{{"exportOrder", std::move(detail)}};
}

}  // namespace mirel
