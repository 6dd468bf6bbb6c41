#pragma once
// The contact export: every active contact of the shop on two sheets,
// "Khách hàng" (bought, or never supplied) and "Nhà cung cấp" (supplied),
// newest update first. A contact that did both is on both sheets.
#include <filesystem>
#include <vector>

#include "base/session.hpp"
#include "modules/excel_export/prepared_export.hpp"
#include "modules/excel_export/sheet_cells.hpp"
#include "store/db.hpp"

namespace mirel {

// Reads the shop and its contacts (each sheet's a page at a time) and fills
// the workbook row by row (a temporary of
// `folder`) on the caller's connection (the route's read snapshot,
// store/read_snapshot.hpp). Errors: the shop missing
// (INVALID_DATA), the database error, the writer's error as
// "Lỗi tạo file Excel: {}". File name "Lien-he({millis}).xlsx".
Result<PreparedExport> prepare_contact_export(DbConn& conn, const Session& session,
                                              const std::filesystem::path& folder);

}  // namespace mirel
