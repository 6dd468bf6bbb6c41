/*
 * Streams the reserved products from the store to a single list sheet, a page at a time, so the
 * whole result is never held at once. The shop is read first because its name goes into the file
 * name and a missing shop must end the export before a workbook is made. A failed read or write
 * ends the export with its error.
 */
#include "modules/excel_export/preorder_export.hpp"

#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr ExportColumn kPreorderColumns[] = {{"STT", 5},     {"Tên sản phẩm", 20}, {"Thuộc tính", 10},
                                             {"Mã SKU", 10}, {"Đơn vị", 10},       {"Khách đặt", 10, true}};

// The values stand in the order of kPreorderColumns; a column added, moved or removed there needs
// the same change here.
std::vector<Json> preorder_cells(const Json& row, std::int64_t number) {
  return {number,
          field_or_null(row, "productName"),
          format_key_value_lines(field_or_null(row, "properties")),
          field_or_null(row, "skuCode"),
          field_or_null(row, "unit"),
          field_or_null(row, "noReservation")};
}

}  // namespace

Result<PreparedExport> prepare_preorder_export(DbConn& conn, const Session& session,
                                               const std::filesystem::path& folder) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  auto sheet = ListSheetWriter::start(*book, "Sản phẩm đặt hàng", kPreorderColumns);
  if (!sheet) return fail(map_xlsx_error(XlsxStatus(std::unexpect, sheet.error())).error());
  // Products with equal reservation counts are ordered by row id, which gives the pages one fixed
  // order to follow.
  const StoreQuery reserved{.filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                                        StoreFilter::Gt("noReservation", 0)},
                            .order = {{"noReservation", true}, row_id_order(false)}};
  // A writer's error is mapped inside the callback, so `written` carries read and write failures
  // alike.
  auto written = for_each_store_page(conn, "Products", reserved, kExportPageRows, [&](std::vector<Json>& page) {
    return map_xlsx_error(sheet->write_numbered(page, preorder_cells));
  });
  if (!written) return fail(written.error());
  return PreparedExport{std::move(*book), shop_export_file_name("San-pham-dat-hang-", *shop)};
}

}  // namespace mirel
