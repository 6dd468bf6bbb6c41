#include "modules/excel_export/contact_export.hpp"

#include <array>
#include <functional>

#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr ExportColumn kCustomerColumns[] = {
    {"STT", 5},           {"Mã KH", 15},      {"Tên liên hệ", 20},        {"Số ĐT", 20},
    {"Mua gần nhất", 15}, {"Số lần mua", 10}, {"Tổng tiền mua", 20, true}, {"Phải thu", 20, true},
    {"Phải trả", 20, true}, {"Ghi chú", 30},  {"Địa chỉ", 30},             {"Tích điểm", 30},
    {"Zalo", 20},         {"Messenger", 20},  {"Facebook", 20},            {"Email", 20},
    {"Tiktok", 20},       {"Telegram", 20},   {"Skype", 20}};

constexpr ExportColumn kSupplierColumns[] = {
    {"STT", 5},           {"Mã NCC", 15},      {"Tên liên hệ", 20}, {"Số ĐT", 20},
    {"Nhập gần nhất", 15}, {"Số lần nhập", 10}, {"Tổng tiền nhập", 20, true}, {"Ghi chú", 30},
    {"Địa chỉ", 30},      {"Zalo", 20},        {"Facebook", 20},    {"Messenger", 20},
    {"Tiktok", 20},       {"Telegram", 20},    {"Skype", 20}};

constexpr std::string_view kCustomerSocialKeys[] = {"zaloPhone", "messenger", "facebook", "email",
                                                    "tiktok",    "telegram",  "skype"};
constexpr std::string_view kSupplierSocialKeys[] = {"zaloPhone", "facebook", "messenger", "tiktok", "telegram",
                                                    "skype"};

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

Result<std::vector<Json>> select_active_contacts(DbConn& conn, const std::string& shop_id, StoreFilter extra) {
  return select_rows(conn, "Contacts",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true),
                                            std::move(extra)},
                                .order = {{"updatedAt", true}}});
}

}  // namespace

XlsxStatus write_contact_workbook(const ExportWorkbook& book, const std::vector<Json>& customers,
                                  const std::vector<Json>& suppliers, double offset_hours) {
  auto customer_cells = [&](const Json& row, std::int64_t i) {
    const double bought = number_field(row, "debtFromBuyer");
    const double sold = number_field(row, "debtFromSeller");
    std::vector<Json> cells = contact_lead_cells(row, i, "lastVisited", offset_hours);
    cells.insert(cells.end(), {field_or_null(row, "numberOfVisit"), field_or_null(row, "spendMoney"),
                               make_json_number(sold < bought ? bought - sold : 0),
                               make_json_number(bought < sold ? sold - bought : 0), field_or_null(row, "textNote"),
                               format_display_address(field_or_null(row, "address")), field_or_null(row, "rewardPoint")});
    for (std::string_view key : kCustomerSocialKeys) cells.push_back(contact_social_value(row, key));
    return cells;
  };
  auto supplier_cells = [&](const Json& row, std::int64_t i) {
    std::vector<Json> cells = contact_lead_cells(row, i, "lastTimeSupply", offset_hours);
    cells.insert(cells.end(), {field_or_null(row, "noSupply"), field_or_null(row, "supplyMoney"),
                               field_or_null(row, "textNote"), format_display_address(field_or_null(row, "address"))});
    for (std::string_view key : kSupplierSocialKeys) cells.push_back(contact_social_value(row, key));
    return cells;
  };
  auto ok = write_list_sheet(book, "Khách hàng", kCustomerColumns, customers.size(),
                             [&](std::size_t i) { return customer_cells(customers[i], static_cast<std::int64_t>(i + 1)); });
  if (!ok) return ok;
  return write_list_sheet(book, "Nhà cung cấp", kSupplierColumns, suppliers.size(),
                          [&](std::size_t i) { return supplier_cells(suppliers[i], static_cast<std::int64_t>(i + 1)); });
}

Result<PreparedExport> prepare_contact_export(DbConn& conn, const Session& session,
                                              const std::filesystem::path& folder) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  auto customers = select_active_contacts(
      conn, session.shopId,
      StoreFilter::Or({StoreFilter::Gt("numberOfVisit", 0), StoreFilter::Eq("noSupply", 0)}));
  if (!customers) return fail(customers.error());
  auto suppliers = select_active_contacts(conn, session.shopId, StoreFilter::Gt("noSupply", 0));
  if (!suppliers) return fail(suppliers.error());
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  if (auto filled = map_xlsx_error(write_contact_workbook(*book, *customers, *suppliers, get_shop_offset_hours(*shop)));
      !filled)
    return fail(filled.error());
  return PreparedExport{std::move(*book), ExportFileName{"Lien-he", get_now_millis()}};
}

}  // namespace mirel
