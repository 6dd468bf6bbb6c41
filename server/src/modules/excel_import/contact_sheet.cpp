/*
 * Turns the sheets of a contact workbook into JSON rows for the contact module, or into one
 * message that refuses the whole upload. Sheets are chosen first, then each is read in turn into
 * one shared list, so the row limit covers all chosen sheets together. Within a sheet, row 1
 * decides which column fills which key, and each later cell goes through apply_cell, which knows
 * how each key is stored. Header texts are compared as slugs on both sides, so the table and the
 * cells must go through the same make_slug.
 */
#include "modules/excel_import/contact_sheet.hpp"

#include <array>
#include <map>
#include <optional>
#include <utility>

#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/slug.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxContactRows = 5000;

// Two headers may lead to one key, such as "Tên" and "Tên liên hệ" for fullName. If a sheet has
// both columns, the non-empty cell further right wins, because cells are applied from left to
// right.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kContactHeaderKeys{{
    {"STT", "stt"},
    {"Tên", "fullName"},
    {"Số điện thoại", "phone"},
    {"Địa chỉ", "address"},
    {"Ghi chú", "textNote"},
    {"Nhóm KH", "groupId"},
    {"Zalo", "Zalo"},
    {"Messenger", "Messenger"},
    {"Facebook", "Facebook"},
    {"Email", "Email"},
    {"Telegram", "Telegram"},
    {"Skype", "Skype"},
    {"Tên liên hệ", "fullName"},
    {"Số ĐT", "phone"},
    {"Tiktok", "Tiktok"},
}};

// The social-network handle each capitalised column key fills.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kSocialNetworkKeys{{
    {"Zalo", "zaloPhone"},
    {"Facebook", "facebook"},
    {"Messenger", "messenger"},
    {"Tiktok", "tiktok"},
    {"Telegram", "telegram"},
    {"Skype", "skype"},
    {"Email", "email"},
}};

// Built once, on first use. The values are views of the literals in kContactHeaderKeys, which live
// as long as the program, so handing them out is sound.
const std::map<std::string, std::string_view>& contact_header_keys() {
  static const auto lookup = [] {
    std::map<std::string, std::string_view> out;
    for (const auto& [header, key] : kContactHeaderKeys) out[make_slug(trim_unicode_whitespace(header))] = key;
    return out;
  }();
  return lookup;
}

// Creates the socialNetwork object only for the first non-blank handle, so a row without handles
// has no such key at all.
void set_social_network(Json& row, std::string_view network, std::string_view text) {
  std::string_view handle = trim_unicode_whitespace(text);
  if (handle.empty()) return;
  auto it = row.find("socialNetwork");
  if (it == row.end() || !it->is_object()) row["socialNetwork"] = Json::object();
  row["socialNetwork"][std::string(network)] = handle;
}

// One cell may hold several numbers (split_phone_digits_10_to_15): the
// first is the phone, the others the extra phones.
void apply_phone_cell(Json& row, const std::string& text) {
  std::vector<std::string> numbers = split_phone_digits_10_to_15(text);
  // A cell without a usable number changes nothing: phone stays null, or keeps what an earlier
  // phone column gave.
  if (numbers.empty()) return;
  row["phone"] = numbers.front();
  if (numbers.size() > 1) row["extraPhones"] = std::vector<std::string>(numbers.begin() + 1, numbers.end());
}

// Stores one non-empty cell under its key. Name, group and stt are kept exactly as given, while
// notes and handles are trimmed, and blank ones leave the row as it was.
void apply_cell(Json& row, std::string_view key, std::string text) {
  if (key == "fullName" || key == "groupId" || key == "stt") {
    row[std::string(key)] = std::move(text);
  } else if (key == "phone") {
    apply_phone_cell(row, text);
  } else if (key == "address") {
    // The address is not split into its parts: the whole text becomes shortAddress and the other
    // four fields stay null.
    if (!is_blank_text(text))
      row["address"] = Json{{"province", nullptr}, {"district", nullptr}, {"ward", nullptr}, {"detail", nullptr},
                            {"shortAddress", std::move(text)}};
  } else if (key == "textNote") {
    if (std::string_view note = trim_unicode_whitespace(text); !note.empty()) row["textNote"] = note;
  } else {
    // What remains are the social columns. A key must be spelled the same in kContactHeaderKeys
    // and kSocialNetworkKeys, or its cells are silently dropped.
    for (const auto& [column_key, network] : kSocialNetworkKeys)
      if (column_key == key) set_social_network(row, network, text);
  }
}

// True when every cell from column 1 to `width` is blank.
bool row_is_blank(const CellGrid& grid, std::uint32_t row, std::uint32_t width) {
  // Column 1 counts here although its value is never stored, so a row holding only a running
  // number does not end the sheet; it is dropped later for want of a name.
  for (std::uint32_t c = 1; c <= width; ++c)
    if (!is_blank_text(format_cell_text(cell_at(grid, row, c)))) return false;
  return true;
}

// Appends the sheet's named rows; a message on the 5,001st of the upload.
std::optional<std::string> read_contact_rows(const ImportSheet& sheet, const Json& kind_fields, std::vector<Json>& rows) {
  const CellGrid& grid = sheet.cells;
  std::map<std::uint32_t, std::string_view> key_by_column;
  const auto& lookup = contact_header_keys();
  for (std::uint32_t c = 1, n = count_row_cells(grid, 1); c <= n; ++c)
    if (auto it = lookup.find(make_slug(format_cell_text(cell_at(grid, 1, c)))); it != lookup.end())
      key_by_column[c] = it->second;
  if (grid.empty()) return std::nullopt;
  for (std::uint32_t r = 2; r <= grid.last_row() + 1; ++r) {
    const std::uint32_t width = count_row_cells(grid, r);
    // The first blank row ends the sheet, and any rows below it are not read.
    if (width == 0 || row_is_blank(grid, r, width)) break;
    // Every row starts with the sheet's kind fields and has fullName, phone and address even when
    // null; the other keys appear only when a cell fills them.
    Json row = kind_fields;
    row["rowNumber"] = r;
    row["fullName"] = nullptr;
    row["phone"] = nullptr;
    row["address"] = nullptr;
    // Data starts at column 2, so a header in column 1 is mapped but its cells are never applied.
    for (std::uint32_t c = 2; c <= width; ++c) {
      std::string text = format_cell_text(cell_at(grid, r, c));
      if (text.empty()) continue;
      auto key = key_by_column.find(c);
      if (key == key_by_column.end()) continue;
      apply_cell(row, key->second, std::move(text));
    }
    const Json& name = row["fullName"];
    // A row without a name is passed over, does not end the sheet and does not count towards the
    // limit.
    if (!name.is_string() || name.get_ref<const std::string&>().empty()) continue;
    // Checked before the push, so exactly 5,000 rows pass. With 3,000 rows from the first sheet,
    // the 2,001st named row of the second one fails.
    if (rows.size() >= kMaxContactRows) return "Mỗi file chỉ được import tối đa 5.000 khách hàng/liên hệ";
    rows.push_back(std::move(row));
  }
  return std::nullopt;
}

// The first sheet with exactly this name, as a pointer into the caller's vector, or null.
const ImportSheet* sheet_named(const std::vector<ImportSheet>& sheets, std::string_view name) {
  for (const auto& sheet : sheets)
    if (sheet.name == name) return &sheet;
  return nullptr;
}

}  // namespace

std::expected<std::vector<Json>, std::string> read_contact_sheets(const std::vector<ImportSheet>& sheets) {
  std::vector<std::pair<const ImportSheet*, Json>> chosen;
  if (const ImportSheet* contacts = sheet_named(sheets, "Liên hệ")) {
    // These rows carry neither isCustomer nor isSupplier, and the customer and supplier sheets are
    // ignored even if this sheet turns out empty.
    chosen.emplace_back(contacts, Json::object());
  } else {
    if (const ImportSheet* customers = sheet_named(sheets, "Khách hàng"))
      chosen.emplace_back(customers, Json{{"isCustomer", true}, {"isSupplier", false}});
    if (const ImportSheet* suppliers = sheet_named(sheets, "Nhà cung cấp"))
      chosen.emplace_back(suppliers, Json{{"isCustomer", false}, {"isSupplier", true}});
  }
  if (chosen.empty())
    return std::unexpected(
        "Vui lòng kiểm tra lại file. Hiện tại không có sheet Liên hệ, Khách hàng hoặc Nhà cung cấp trong file");
  std::vector<Json> rows;
  // A message from either sheet discards the rows already gathered.
  for (const auto& [sheet, fields] : chosen)
    if (auto message = read_contact_rows(*sheet, fields, rows)) return std::unexpected(std::move(*message));
  if (rows.empty()) return std::unexpected("File không có dữ liệu (sheet 'Liên hệ' trống)");
  return rows;
}

}  // namespace mirel
