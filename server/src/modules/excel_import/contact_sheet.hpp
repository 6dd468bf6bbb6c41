#pragma once
// The contact workbook read into contact rows, each shaped as a body of
// POST /contact/create: sheets chosen by exact name, row 1 matched against
// the contact header table, phones split and checked, rows without a name
// dropped, at most 5,000 named rows in all. Touches no database.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel {

// The rows of the chosen sheets ("Liên hệ" alone; else "Khách hàng" then
// "Nhà cung cấp"), or the message the upload answers as "INVALID_DATA": no
// such sheet, no named row, or a 5,001st named row.
std::expected<std::vector<Json>, std::string> read_contact_sheets(const std::vector<ImportSheet>& sheets);

}  // namespace mirel
