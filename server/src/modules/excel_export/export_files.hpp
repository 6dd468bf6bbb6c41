#pragma once
// Saving an export's workbook into the exports folder and answering for it:
// the clean-up of day-old workbooks, the move into place under a name no
// other export holds, the download link, and the two replies (the job of an
// asynchronous export, the link of the goods-debt export). Takes no database
// lock: the caller has released it before calling.
#include <filesystem>
#include <string>
#include <utility>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/request.hpp"
#include "modules/excel_export/file_names.hpp"
#include "modules/excel_export/workbook.hpp"

namespace mirel {

inline constexpr const char* kExportPreparingMessage = "Hệ thống đang chuẩn bị file. Vui lòng chờ kết quả.";

struct SavedExport {
  std::string link;
  std::string file_name;
};

// Deletes the entries of the folder whose full path ends in ".xlsx" (lower
// case) and whose last write lies more than 86,400 s before now; every error
// is ignored.
void remove_stale_workbooks(const std::filesystem::path& folder);

// The download link of a file: "http://{host}/tool/files/{encoded name}"
// with the app key as "k"; the host is the request's Host header when it
// holds only visible ASCII and tabs, else "127.0.0.1:5328".
std::string export_download_link(const Request& req, const std::string& file_name);

// Cleans up, closes the workbook and moves it into place under the name.
// An existing file is never replaced: on a clash the name takes the next
// millisecond. Errors: INVALID_DATA "Không tạo được file Excel: {}".
Result<SavedExport> save_workbook_to_files(const std::filesystem::path& folder, const Request& req,
                                           ExportWorkbook workbook, ExportFileName name);

// Saves, records the job and gives {processing, jobId, ms} for ok_body.
Result<Json> publish_export_job(const std::filesystem::path& folder, const Request& req, ExportWorkbook workbook,
                                ExportFileName name);
// Saves and gives {link, fileName} for ok_body.
Result<Json> publish_export_file(const std::filesystem::path& folder, const Request& req, ExportWorkbook workbook,
                                 ExportFileName name);

}  // namespace mirel
