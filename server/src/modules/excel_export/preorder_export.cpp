#include "modules/excel_export/preorder_export.hpp"

#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr ExportColumn kPreorderColumns[] = {{"STT", 5},     {"Tên sản phẩm", 20}, {"Thuộc tính", 10},
                                             {"Mã SKU", 10}, {"Đơn vị", 10},       {"Khách đặt", 10, true}};

XlsxStatus write_preorder_sheet(const ExportWorkbook& book, const std::vector<Json>& rows) {
  return write_list_sheet(book, "Sản phẩm đặt hàng", kPreorderColumns, rows.size(), [&](std::size_t i) {
    const Json& row = rows[i];
    return std::vector<Json>{static_cast<std::int64_t>(i + 1),
                             field_or_null(row, "productName"),
                             format_key_value_lines(field_or_null(row, "properties")),
                             field_or_null(row, "skuCode"),
                             field_or_null(row, "unit"),
                             field_or_null(row, "noReservation")};
  });
}

}  // namespace

Result<PreparedExport> prepare_preorder_export(DbConn& conn, const Session& session,
                                               const std::filesystem::path& folder) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto rows =
      select_rows(conn, "Products",
                  StoreQuery{.filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", session.shopId),
                                         StoreFilter::Gt("noReservation", 0)},
                             .order = {{"noReservation", true}, row_id_order(false)}});
  if (!rows) return fail(rows.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  if (auto filled = map_xlsx_error(write_preorder_sheet(*book, *rows)); !filled) return fail(filled.error());
  return PreparedExport{std::move(*book), shop_export_file_name("San-pham-dat-hang-", *shop)};
}

}  // namespace mirel
