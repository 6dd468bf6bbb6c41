#pragma once
// The product import: POST /tool/product/uploadImport reads the sheet
// "Sản phẩm", then import_products_job leaves out rows whose SkuCode or name
// the shop already has, creates the missing categories and sends one
// create-group request per product in passes (a product waits until the
// toppings and ingredients it names exist), all in process with the
// uploader's token.
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "http/request.hpp"
#include "modules/excel_import/internal_client.hpp"
#include "modules/excel_import/product_progress.hpp"
#include "store/app_state.hpp"

namespace mirel {

// Runs the import of `rows` for `shop_id`, filling `progress`. Takes the
// database lock only for its first two reads (the shop's active products'
// productId, skuCode and crcSlug, and its categories) and holds no lock
// while a request is in flight. Gives the failure message when those reads
// fail or the category route refuses a missing category (before any group
// is sent); none otherwise.
std::optional<std::string> import_products_job(std::vector<Json> rows, AppState& state, const std::string& shop_id,
                                               const InternalClient& client, ProductImportProgress& progress);

// POST /tool/product/uploadImport.
Response upload_product_import(const AppStatePtr& state, Request& req);

}  // namespace mirel
