/*
 * Fills two sheets of one workbook from the Contacts table through a single shared routine. Each
 * sheet is given by its columns, its query and a function that turns a contact into a row of
 * cells; the routine pages through the query and numbers the rows. Cells are matched to columns by
 * position only, so a column list, its social keys and its cell function have to change together.
 * The customer sheet is completed before the supplier sheet is added.
 */
#include "modules/excel_export/contact_export.hpp"

#include <array>
#include <functional>

#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// 19 columns, filled by customer_cells as 5 lead cells, 7 of its own and 7 social ones.
constexpr ExportColumn kCustomerColumns[] = {
    {"STT", 5},           {"Mã KH", 15},      {"Tên liên hệ", 20},        {"Số ĐT", 20},
    {"Mua gần nhất", 15}, {"Số lần mua", 10}, {"Tổng tiền mua", 20, true}, {"Phải thu", 20, true},
    {"Phải trả", 20, true}, {"Ghi chú", 30},  {"Địa chỉ", 30},             {"Tích điểm", 30},
    {"Zalo", 20},         {"Messenger", 20},  {"Facebook", 20},            {"Email", 20},
    {"Tiktok", 20},       {"Telegram", 20},   {"Skype", 20}};

// 15 columns, filled by supplier_cells as 5 lead cells, 4 of its own and 6 social ones.
constexpr ExportColumn kSupplierColumns[] = {
    {"STT", 5},           {"Mã NCC", 15},      {"Tên liên hệ", 20}, {"Số ĐT", 20},
    {"Nhập gần nhất", 15}, {"Số lần nhập", 10}, {"Tổng tiền nhập", 20, true}, {"Ghi chú", 30},
    {"Địa chỉ", 30},      {"Zalo", 20},        {"Facebook", 20},    {"Messenger", 20},
    {"Tiktok", 20},       {"Telegram", 20},    {"Skype", 20}};

// In the order of the last seven customer columns. The supplier list below can't share it: that
// sheet has no email and puts Facebook before Messenger.
constexpr std::string_view kCustomerSocialKeys[] = {"zaloPhone", "messenger", "facebook", "email",
                                                    "tiktok",    "telegram",  "skype"};
constexpr std::string_view kSupplierSocialKeys[] = {"zaloPhone", "facebook", "messenger", "tiktok", "telegram",
                                                    "skype"};

// Puts the numbers into one cell, a line each, the main phone first: "0901" with extras ["0902",
// "0903"] gives three lines. The vector holds pointers into the row, so no number is copied until
// the text is joined.
std::string contact_phone_text(const Json& row) {
  std::vector<const Json*> phones;
  if (truthy_field(row, "phone")) phones.push_back(member_of(row, "phone"));
  const Json& extra = field_or_null(row, "extraPhones");
  if (extra.is_array()) {
    for (const Json& phone : extra) phones.push_back(&phone);
  } else {
    phones.push_back(&extra);
  }
  std::string text;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text += json_text_null_as_empty(strip_whitespace_value(*phones[i]));
  }
  return text;
}

// A missing key and a stored null both give an empty string; any other value is passed on with its
// own JSON type.
Json contact_social_value(const Json& row, std::string_view key) {
  const Json* value = member_of(object_field_or_null(row, "socialNetwork"), key);
  if (value == nullptr || value->is_null()) return "";
  return *value;
}

// The cells both sheets open with: number, code, name, phones, last time.
std::vector<Json> contact_lead_cells(const Json& row, std::int64_t i, std::string_view last_time, double offset_hours) {
  return {i, field_or_null(row, "contactCode"), field_or_null(row, "fullName"), contact_phone_text(row),
          format_export_datetime(field_or_null(row, last_time), offset_hours)};
}

// `extra` is the condition that tells the two sheets apart; shop, active flag and order are the
// same for both.
StoreQuery active_contacts_query(const std::string& shop_id, StoreFilter extra) {
  return StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true), std::move(extra)},
                    .order = {{"updatedAt", true}}};
}

// The two debts are netted, so at most one of "Phải thu" and "Phải trả" is above zero. With
// debtFromBuyer 500 and debtFromSeller 200 the cells are 300 and 0; with the amounts swapped they
// are 0 and 300; equal debts give 0 in both.
std::vector<Json> customer_cells(const Json& row, std::int64_t i, double offset_hours) {
  const double bought = number_field(row, "debtFromBuyer");
  const double sold = number_field(row, "debtFromSeller");
  std::vector<Json> cells = contact_lead_cells(row, i, "lastVisited", offset_hours);
  cells.insert(cells.end(), {field_or_null(row, "numberOfVisit"), field_or_null(row, "spendMoney"),
                             make_json_number(sold < bought ? bought - sold : 0),
                             make_json_number(bought < sold ? sold - bought : 0), field_or_null(row, "textNote"),
                             format_display_address(field_or_null(row, "address")), field_or_null(row, "rewardPoint")});
  for (std::string_view key : kCustomerSocialKeys) cells.push_back(contact_social_value(row, key));
  return cells;
}

// Unlike the customer row, this one has no debt or reward cells, so the social values follow
// straight after the address.
std::vector<Json> supplier_cells(const Json& row, std::int64_t i, double offset_hours) {
  std::vector<Json> cells = contact_lead_cells(row, i, "lastTimeSupply", offset_hours);
  cells.insert(cells.end(), {field_or_null(row, "noSupply"), field_or_null(row, "supplyMoney"),
                             field_or_null(row, "textNote"), format_display_address(field_or_null(row, "address"))});
  for (std::string_view key : kSupplierSocialKeys) cells.push_back(contact_social_value(row, key));
  return cells;
}

using ContactCells = std::vector<Json> (*)(const Json&, std::int64_t, double);

// One sheet of the contacts of `query`, read a page at a time and numbered
// on across pages.
Status write_contact_sheet(DbConn& conn, const ExportWorkbook& book, const char* name,
                           std::span<const ExportColumn> columns, const StoreQuery& query, ContactCells cells,
                           double offset_hours) {
  // The sheet writer lives outside the page callback, which lets the numbering run on: it is
  // created once for the sheet and each page adds to it.
  auto sheet = ListSheetWriter::start(book, name, columns);
  if (!sheet) return map_xlsx_error(XlsxStatus(std::unexpect, sheet.error()));
  return for_each_store_page(conn, "Contacts", query, kExportPageRows, [&](std::vector<Json>& page) {
    // The cell functions take the shop's time offset as a third argument, which the lambda adds to
    // the row and number that write_numbered supplies.
    return map_xlsx_error(sheet->write_numbered(
        page, [&](const Json& row, std::int64_t number) { return cells(row, number, offset_hours); }));
  });
}

}  // namespace

Result<PreparedExport> prepare_contact_export(DbConn& conn, const Session& session,
                                              const std::filesystem::path& folder) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  // Read once and used for both sheets, so their times are shown in the same offset.
  const double offset_hours = get_shop_offset_hours(*shop);
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  // With 3 visits and 2 supplies a contact meets both queries; with neither it is only a customer;
  // with 0 visits and 4 supplies it is only a supplier.
  const StoreQuery customers = active_contacts_query(
      session.shopId, StoreFilter::Or({StoreFilter::Gt("numberOfVisit", 0), StoreFilter::Eq("noSupply", 0)}));
  if (auto ok = write_contact_sheet(conn, *book, "Khách hàng", kCustomerColumns, customers, customer_cells, offset_hours);
      !ok)
    return fail(ok.error());
  const StoreQuery suppliers = active_contacts_query(session.shopId, StoreFilter::Gt("noSupply", 0));
  if (auto ok =
          write_contact_sheet(conn, *book, "Nhà cung cấp", kSupplierColumns, suppliers, supplier_cells, offset_hours);
      !ok)
    return fail(ok.error());
  // The time in the file name is taken here, after both sheets are filled.
  return PreparedExport{std::move(*book), ExportFileName{"Lien-he", get_now_millis()}};
}

}  // namespace mirel
