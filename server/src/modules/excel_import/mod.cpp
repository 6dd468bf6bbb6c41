/*
 * Registers the upload and status routes of the four Excel import kinds. Each POST goes to its own
 * module's handler, while the four GET status routes are instances of one template, import_status,
 * that differ in the kind and the not-found text. A client uploads a file, gets a job id back and
 * then asks the status route of the same kind for the stored state.
 */
#include "modules/excel_import/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/excel_import/contact_import.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/price_update.hpp"
#include "modules/excel_import/sale_import.hpp"
#include "modules/excel_import/product_import.hpp"

namespace mirel {

namespace {

constexpr const char* kImportNotFound = "Không tìm thấy tiến trình import hoặc kết quả đã hết hạn";
constexpr const char* kPriceUpdateNotFound = "Không tìm thấy tiến trình cập nhật giá hoặc kết quả đã hết hạn";

// GET .../status?jobId=: the stored state of the kind for the session's shop.
template <const std::string_view* Kind, const char* const* NotFound>
Response import_status(const AppStatePtr& state, Request& req) {
  return session_route(state, req, query_input, [](const Session& session, const QueryParams& query) {
    // The shop comes from the session and is part of the lookup key, so a job id started in
    // another shop is answered as not found.
    auto found = lookup_import_job_state(*Kind, session.shopId, query, *NotFound);
    if (!found) return error_response(found.error());
    return json_response(*found);
  });
}

// import_status takes addresses as template arguments, and a string literal cannot be one. Each
// kind and text is therefore reached through a named constant.
constexpr std::string_view kSellOrderKind = kSellOrderImport.name;
constexpr std::string_view kContactKind = kContactImport.name;
constexpr const char* kImportNotFoundText = kImportNotFound;
constexpr const char* kPriceNotFoundText = kPriceUpdateNotFound;

}  // namespace

RouteGroup excel_import_routes() {
  RouteGroup g;
  g.post("/tool/contact/uploadImport", upload_contact_import);
  g.post("/tool/sellOrder/uploadImport", upload_sell_order_import);
  g.post("/tool/product/uploadImport", upload_product_import);
  g.post("/tool/product/uploadUpdatePrice", upload_update_price);
  g.get("/tool/sellOrder/uploadImport/status", import_status<&kSellOrderKind, &kImportNotFoundText>);
  g.get("/tool/contact/uploadImport/status", import_status<&kContactKind, &kImportNotFoundText>);
  g.get("/tool/product/uploadImport/status", import_status<&kProductImportKind, &kImportNotFoundText>);
  g.get("/tool/product/uploadUpdatePrice/status", import_status<&kPriceUpdateKind, &kPriceNotFoundText>);
  for (const char* upload : {"/tool/sellOrder/uploadImport", "/tool/contact/uploadImport",
                             "/tool/product/uploadImport", "/tool/product/uploadUpdatePrice"}) {
    // The limit applies to the whole form, so a 5 MiB sell order file still fits with its
    // multipart framing.
    g.body_limit(upload, kImportUploadBodyLimit);
    // Each upload's road checks the session before it reads the workbook.
    g.session_first(upload);
  }
  return g;
}

}  // namespace mirel
