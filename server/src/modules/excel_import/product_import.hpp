#pragma once
// The product import: POST /tool/product/uploadImport reads the sheet
// "Sản phẩm", then import_products_job leaves out rows whose SkuCode or name
// the shop already has, creates the missing categories and sends one
// product group per product in passes through the product module's
// create_product_group (a product waits until the toppings and ingredients
// it names exist), each in its own transaction, for the uploader.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "http/request.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/product_progress.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// The shop as the job reads it first: its active products' productId,
// skuCode and crcSlug, and its categories.
struct ShopCatalogue {
  std::vector<Json> products;
  Json categories = Json::array();
};
// That read, under the caller's database lock; a failure is the store's text.
std::expected<ShopCatalogue, std::string> load_shop_catalogue(DbConn& conn, const std::string& shop_id);

// Runs the import of `rows` over that read, filling `progress`. Must be
// called without the database lock: each category and group is written
// through run_write_operation, which takes it for that record. Gives the
// failure message when the classify operation refuses a missing category
// (before any group is written); none otherwise.
std::optional<std::string> import_products_job(std::vector<Json> rows, const ImportWriter& writer,
                                               const ShopCatalogue& shop, ProductImportProgress& progress);

// POST /tool/product/uploadImport.
Response upload_product_import(const AppStatePtr& state, Request& req);

}  // namespace mirel
