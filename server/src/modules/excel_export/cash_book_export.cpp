/*
 * Builds the cash-book workbook in one pass over the entries, holding one page of them at a time.
 * The prepare function reads the shop and its labels, starts the sheet writer, then for each page
 * looks up the contacts it names and hands both to the writer. The writer keeps the next row and
 * the running sum between pages, so pages must arrive in sheet order and the total must come after
 * the last one. The first error at any step ends the export and no PreparedExport is returned.
 */
#include "modules/excel_export/cash_book_export.hpp"

#include <algorithm>
#include <unordered_set>

#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The order here is the order of the cells array in CashBookSheetWriter::write; a column added or
// moved must change in both, and in the two indexes below.
constexpr ExportColumn kCashBookColumns[] = {
    {"STT", 5},       {"Ngày tạo", 20},   {"Dòng tiền", 10}, {"Phân loại", 15},     {"Ghi chú", 40},
    {"Số tiền", 15, true}, {"Nguồn tiền", 15}, {"Nhân viên", 20}, {"Tên đối tượng", 20}, {"SĐT đối tượng", 20}};
// Zero-based: "Số tiền" is the sixth column, and the total's label goes one to its left, under
// "Ghi chú".
constexpr std::uint16_t kAmountColumn = 5;
constexpr std::uint16_t kTotalLabelColumn = 4;

// The initialisers are positional and follow the field order of CashBookFormats, so a field
// inserted there shifts every format after it. Each field gets a format of its own because the
// setters below change the object itself; a shared one would spread the red or the number pattern
// to other cells.
CashBookFormats make_cash_book_formats(const ExportWorkbook& book) {
  CashBookFormats f{add_sized_format(book, 12, true), add_sized_format(book, 12),     add_sized_format(book, 12),
                    add_sized_format(book, 12),       add_sized_format(book, 12),     add_sized_format(book, 14, true),
                    add_sized_format(book, 14, true)};
  // 1234567 shows as 1,234,567. payment_money is in both loops, so it gets the pattern and the
  // red.
  for (lxw_format* money : {f.money, f.payment_money, f.total}) format_set_num_format(money, "#,##0");
  for (lxw_format* red : {f.payment_plain, f.payment_money}) format_set_font_color(red, 0xFF0000);
  return f;
}

// The contacts the entries name, read in batches of ids so that a long book
// stays within SQLite's bound on parameters.
Result<CashBookContacts> read_cash_book_contacts(DbConn& conn, const std::vector<Json>& rows) {
  // A page naming 1200 distinct contacts is read as 500, 500 and 200; one naming none runs no
  // query.
  constexpr std::size_t kBatch = 500;
  std::vector<Json> ids;
  std::unordered_set<std::string> seen;
  for (const Json& row : rows) {
    const Json& id = field_or_null(row, "contactId");
    // Entries without a contact are skipped, and a contact named by many entries is asked for
    // once.
    if (!id.is_null() && seen.insert(json_value_text(id)).second) ids.push_back(id);
  }
  CashBookContacts contacts;
  for (std::size_t from = 0; from < ids.size(); from += kBatch) {
    std::vector<Json> batch(ids.begin() + static_cast<std::ptrdiff_t>(from),
                            ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kBatch)));
    auto found = select_rows(conn, "Contacts",
                             StoreQuery{.filters = {StoreFilter::In("contactId", std::move(batch))},
                                        .columns = std::vector<FieldName>{"contactId", "fullName", "phone"}});
    if (!found) return fail(found.error());
    for (Json& contact : *found) {
      // The key text is taken before the contact is moved into the map. It must be made by the
      // same function that write() uses for its lookup, or contacts would not be found.
      std::string key = json_text_null_as_empty(member_of(contact, "contactId"));
      contacts.insert_or_assign(std::move(key), std::move(contact));
    }
  }
  return contacts;
}

}  // namespace

// The header takes row 0, which is why next_row_ starts at 1. The writer keeps a pointer to the
// labels, not a copy.
std::expected<CashBookSheetWriter, lxw_error> CashBookSheetWriter::start(const ExportWorkbook& book,
                                                                        const ExportLabelMaps& labels,
                                                                        double offset_hours) {
  const CashBookFormats f = make_cash_book_formats(book);
  auto added = book.add_sheet("Thu chi");
  if (!added) return std::unexpected(added.error());
  if (auto ok = write_header_row(*added, kCashBookColumns, f.header); !ok) return std::unexpected(ok.error());
  CashBookSheetWriter writer(*added, labels, offset_hours);
  writer.formats_ = f;
  return writer;
}

XlsxStatus CashBookSheetWriter::write(std::span<const Json> rows, const CashBookContacts& contacts) {
  static const Json kNoContact = Json::object();
  for (const Json& row : rows) {
    const std::uint32_t r = next_row_;
    const Json& type = field_or_null(row, "type");
    // Only the integer 2 is a payment; a missing, non-integer or other type is written as a
    // receipt.
    const bool payment = type.is_number_integer() && type.get<std::int64_t>() == 2;
    const double amount = read_json_f64(field_or_null(row, "amount"));
    // The sign is set here and the sum takes the signed value: a receipt of 500 and a payment of
    // 200 give cells 500 and -200 and a sum of 300. A value that does not come out as a number is
    // left out of the sum.
    const Json signed_amount = make_json_number(payment ? -amount : amount);
    if (signed_amount.is_number()) sum_ += signed_amount.get<double>();
    // An entry whose contact is not in the map falls back to the empty object, so its name and
    // phone cells stay blank and the row is still written.
    auto found = contacts.find(json_text_null_as_empty(member_of(row, "contactId")));
    const Json& contact = found == contacts.end() ? kNoContact : found->second;
    // The sheet row doubles as the entry's number: the header is row 0, so the first entry is row
    // 1 and numbered 1.
    const Json cells[] = {r,
                          format_export_datetime(field_or_null(row, "time"), offset_hours_),
                          payment ? "Chi" : "Thu",
                          lookup_label(*labels_, field_or_null(row, "classifyId")),
                          field_or_null(row, "note"),
                          signed_amount,
                          lookup_label(*labels_, field_or_null(row, "typeOfMoneyId")),
                          lookup_label(*labels_, field_or_null(row, "employeeId")),
                          json_text_null_as_empty(member_of(contact, "fullName")),
                          json_text_null_as_empty(member_of(contact, "phone"))};
    lxw_format* plain = payment ? formats_.payment_plain : formats_.plain;
    lxw_format* money = payment ? formats_.payment_money : formats_.money;
    for (std::uint16_t c = 0; c < std::size(cells); ++c) {
      if (auto ok = write_json_cell(sheet_, r, c, cells[c], c == kAmountColumn ? money : plain); !ok) return ok;
    }
    ++next_row_;
  }
  return {};
}

XlsxStatus CashBookSheetWriter::finish() {
  // After three entries in rows 1 to 3 the total goes into row 4. next_row_ is not advanced, so a
  // further write() would start on this same row.
  const std::uint32_t total_row = next_row_;
  if (auto ok = xlsx_ok(worksheet_write_string(sheet_, total_row, kTotalLabelColumn, "Tổng", formats_.total_label));
      !ok)
    return ok;
  return write_column_total(sheet_, total_row, kAmountColumn, total_row, sum_, formats_.total);
}

Result<PreparedExport> prepare_cash_book_export(DbConn& conn, const Session& session, const ExportTimeRange& range,
                                                const std::filesystem::path& folder) {
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  const Json& shop = read->shop;
  // The writer points into this, so `read` has to stay alive until finish() has run.
  const ExportLabelMaps& labels = read->labels;
  ExportFileName name = shop_export_file_name("Thu-Chi-", shop);
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  auto writer = CashBookSheetWriter::start(*book, labels, get_shop_offset_hours(shop));
  // start() gives a bare writer error; it is wrapped in an XlsxStatus so that map_xlsx_error can
  // turn it into the error this function returns.
  if (!writer) return fail(map_xlsx_error(XlsxStatus(std::unexpect, writer.error())).error());
  const StoreQuery entries{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Ge("time", range.start),
                                       StoreFilter::Le("time", range.end)},
                           .order = {{"time", true}}};
  // Each page with the contacts it names, written before the next is read.
  auto written = for_each_store_page(conn, "CashBooks", entries, kExportPageRows, [&](std::vector<Json>& page) {
    auto contacts = read_cash_book_contacts(conn, page);
    // The explicit Status gives both returns of the lambda the same type, which its deduced return
    // type requires.
    if (!contacts) return Status(fail(contacts.error()));
    return map_xlsx_error(writer->write(page, *contacts));
  });
  if (!written) return fail(written.error());
  // Runs once all pages are in, as the total needs the final row and sum, and before the workbook
  // is moved into the result.
  if (auto filled = map_xlsx_error(writer->finish()); !filled) return fail(filled.error());
  return PreparedExport{std::move(*book), std::move(name)};
}

}  // namespace mirel
