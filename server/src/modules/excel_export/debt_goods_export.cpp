/*
 * Streams the goods-debt entries of a time range from one joined query into a sheet. The prepare
 * function loads the shop and labels and starts the writer; each page of rows then gets its
 * products' properties added and is written before the next is read. The writer keeps the next row
 * between pages, so they have to come in the query's order. The query's aliases, the fields the
 * writer reads and the column list form one chain and must be changed together.
 */
#include "modules/excel_export/debt_goods_export.hpp"

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// Left joins keep an entry whose contact or product no longer matches. COALESCE works per column,
// so a contact with a name but a null phone still shows the phone stored on the entry. The unary
// plus on shopId keeps SQLite from using an index for that term, leaving the lookup to the id. pId
// is taken from the joined product, so it is null when no product of the shop matched. debtGoodsId
// settles the order of entries with equal times.
constexpr std::string_view kDebtGoodsExportQuery =
    "SELECT d.\"time\" AS \"time\", d.\"type\" AS \"type\", d.\"amount\" AS \"amount\", d.\"note\" AS \"note\", "
    "d.\"employeeId\" AS \"employeeId\", d.\"aliveStatus\" AS \"aliveStatus\", "
    "COALESCE(c.\"fullName\", d.\"contactName\") AS \"contactFullName\", "
    "COALESCE(c.\"phone\", d.\"contactPhone\") AS \"contactPhone\", p.\"productName\" AS \"productName\", "
    "p.\"skuCode\" AS \"skuCode\", p.\"unit\" AS \"unit\", p.\"productId\" AS \"pId\" "
    "FROM \"DebtGoods\" d "
    "LEFT JOIN \"Contacts\" c ON c.\"contactId\" = d.\"contactId\" AND +c.\"shopId\" = d.\"shopId\" "
    "LEFT JOIN \"Products\" p ON p.\"productId\" = d.\"productId\" AND +p.\"shopId\" = d.\"shopId\" "
    "WHERE d.\"shopId\" = ?1 AND d.\"time\" >= ?2 AND d.\"time\" <= ?3 "
    "ORDER BY d.\"time\" DESC, d.\"debtGoodsId\" ASC";

// The twelve columns match the cells array in write() by position. The numeric flag there also
// picks the cell's format, so only "Số lượng" gets the number pattern.
constexpr ExportColumn kDebtGoodsColumns[] = {
    {"STT", 5},        {"Thời gian", 20}, {"Tên khách hàng", 20},  {"SĐT khách hàng", 20},
    {"Hành động", 15}, {"Sản phẩm", 30},  {"Thuộc tính", 20},      {"Mã SKU", 15},
    {"Đơn vị", 10},    {"Số lượng", 12, true}, {"Ghi chú", 40},   {"Nhân viên", 30}};

}  // namespace

// Type 2 with aliveStatus 0 gives "Cho nợ | Đã đóng". Both values are checked to be integers
// before they are read, so a null or a text is passed over instead of failing the conversion; a
// missing aliveStatus adds no suffix.
std::string debt_goods_action_text(const Json& type, const Json& alive_status) {
  std::string text;
  if (type.is_number_integer()) {
    switch (type.get<std::int64_t>()) {
      case 1: text = "Mượn nợ"; break;
      case 2: text = "Cho nợ"; break;
      case 11: text = "Xuất ra"; break;
      case 22: text = "Thu về"; break;
      default: break;
    }
  }
  if (alive_status.is_number_integer() && alive_status.get<std::int64_t>() == 0) text += " | Đã đóng";
  return text;
}

std::expected<DebtGoodsSheetWriter, lxw_error> DebtGoodsSheetWriter::start(const ExportWorkbook& book,
                                                                          const ExportLabelMaps& labels,
                                                                          double offset_hours) {
  auto added = book.add_sheet("Lịch sử nợ hàng");
  if (!added) return std::unexpected(added.error());
  DebtGoodsSheetWriter writer(*added, labels, offset_hours);
  // Two separate formats, though created alike: the number pattern set below changes the object
  // itself and would otherwise reach the text cells too.
  writer.cell_ = add_sized_format(book, 12);
  writer.number_ = add_sized_format(book, 12);
  // Quantities may be fractions, and up to three decimals are shown: 1234.5 appears as 1,234.5.
  format_set_num_format(writer.number_, "#,##0.###");
  lxw_format* header = add_sized_format(book, 12, true);
  if (auto ok = write_header_row(*added, kDebtGoodsColumns, header); !ok) return std::unexpected(ok.error());
  return writer;
}

// Expects rows that already carry "properties", which the query does not select; the caller adds
// them first.
XlsxStatus DebtGoodsSheetWriter::write(std::span<const Json> rows) {
  for (const Json& row : rows) {
    // Both the sheet row and the entry's number: the header holds row 0, so the first entry is 1,
    // and a second page after 40 entries begins at 41.
    const std::uint32_t r = next_row_;
    const Json cells[] = {r,
                          format_export_datetime(field_or_null(row, "time"), offset_hours_),
                          field_or_null(row, "contactFullName"),
                          strip_whitespace_value(field_or_null(row, "contactPhone")),
                          debt_goods_action_text(field_or_null(row, "type"), field_or_null(row, "aliveStatus")),
                          field_or_null(row, "productName"),
                          format_key_value_lines(field_or_null(row, "properties")),
                          field_or_null(row, "skuCode"),
                          field_or_null(row, "unit"),
                          field_or_null(row, "amount"),
                          field_or_null(row, "note"),
                          lookup_label(*labels_, field_or_null(row, "employeeId"))};
    for (std::uint16_t c = 0; c < std::size(cells); ++c) {
      if (auto ok = write_json_cell(sheet_, r, c, cells[c], kDebtGoodsColumns[c].numeric ? number_ : cell_); !ok)
        return ok;
    }
    // Moves on only when the whole row is written; an error above returns with next_row_ still on
    // the failed row.
    ++next_row_;
  }
  return {};
}

Result<PreparedExport> prepare_debt_goods_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                 const std::filesystem::path& folder) {
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  const Json& shop = read->shop;
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  // The writer keeps a pointer to read->labels, so `read` must stay in scope until the last page
  // is written.
  auto writer = DebtGoodsSheetWriter::start(*book, read->labels, get_shop_offset_hours(shop));
  if (!writer) return fail(map_xlsx_error(XlsxStatus(std::unexpect, writer.error())).error());
  // Each page takes its products' properties and is written before the next
  // is read.
  auto written = for_each_json_row_page(
      conn, kDebtGoodsExportQuery, {session.shopId, range.start, range.end}, kExportPageRows,
      [&](std::vector<Json>& page) {
        // Has to come before the write, which reads the properties from the same rows. Its error
        // stops the paging, and the page is not written.
        if (auto mapped = map_rows_by_ids(conn, "Products", page, "pId", {{"properties", "properties"}}); !mapped)
          return mapped;
        return map_xlsx_error(writer->write(page));
      });
  if (!written) return fail(written.error());
  // Reached only when all pages are written; the workbook is moved out, so the writer must not be
  // used after this.
  return PreparedExport{std::move(*book), shop_export_file_name("So-No-Hang-", shop)};
}

}  // namespace mirel
