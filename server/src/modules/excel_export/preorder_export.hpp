#pragma once
// The pre-order export: the shop's active products customers have reserved
// (noReservation above 0), the most reserved first, on one sheet
// "Sản phẩm đặt hàng".
#include <filesystem>

#include "base/session.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "store/db.hpp"

namespace mirel {

// Reads the shop and its reserved products and fills the workbook, on the
// caller's connection (the route's read snapshot). Errors: the shop missing (INVALID_DATA),
// the database error, the writer's error as "Lỗi tạo file Excel: {}".
// File "San-pham-dat-hang-{shop}({millis}).xlsx".
Result<PreparedExport> prepare_preorder_export(DbConn& conn, const Session& session,
                                               const std::filesystem::path& folder);

}  // namespace mirel
