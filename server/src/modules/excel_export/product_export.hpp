#pragma once
// The product list export: one sheet "Sản phẩm" in the very layout the
// product import reads back (its 30 header texts, composite columns in the
// import's text forms), one sheet row per product row (every variant and
// unit its own row). The two picture columns stay empty.
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"

namespace mirel {

// The 30 columns: the import's header texts in its order, with widths and
// the numeric columns (prices, stock, rent price).
std::span<const ExportColumn> product_export_columns();

// productId text -> skuCode text over the rows in order (a later row with the
// same id wins). Lets toppings and ingredients print SKU codes.
using ProductSkuMap = std::unordered_map<std::string, std::string>;
void add_product_sku_codes(ProductSkuMap& map, const std::vector<Json>& rows);

// The 30 cell values of one product row; `number` is its STT.
std::vector<Json> build_product_row_cells(const Json& row, const ProductSkuMap& skus, const ExportLabelMaps& labels,
                                          std::int64_t number);

// The ids of an export-with-ids body: "productIds" must be a list, else
// "validate".
struct ProductIdsInput {
  std::vector<Json> ids;
};
Result<ProductIdsInput> read_product_ids_body(const Json& body);

// Every active product of the shop, oldest first (on the caller's connection,
// the route's read snapshot): their SKU codes first, then the rows a page at
// a time, each written before the next is read.
// Errors: the shop missing (INVALID_DATA), the database error, the writer's
// error as "Lỗi tạo file Excel: {}". File "San-pham-{shop}({millis}).xlsx".
Result<PreparedExport> prepare_product_export(DbConn& conn, const Session& session,
                                              const std::filesystem::path& folder);

// The shop's products named by id, active or not (ids of other shops are
// skipped); their toppings' and ingredients' rows feed only the SKU map.
// Same errors and name as prepare_product_export.
Result<PreparedExport> prepare_product_export_with_ids(DbConn& conn, const Session& session,
                                                       const ProductIdsInput& input,
                                                       const std::filesystem::path& folder);

}  // namespace mirel
