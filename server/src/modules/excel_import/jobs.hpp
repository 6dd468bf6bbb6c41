#pragma once
// The frame every Excel import shares: the uploaded file read out of its
// form, job ids, one running import per kind and shop (RunningImports), the
// job states the status routes read (kept 1800 seconds in the job table of
// http/job_table.hpp),
// and the accepted and busy replies. Nothing here touches the database.
//
// Locks: each map has its own mutex, held for one map operation only, never
// together and never across an import, a database call or a wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/excel_import/workbook.hpp"
#include "http/request.hpp"
#include "store/app_state.hpp"

namespace mirel {

// When an upload answers busy for a job of its kind already running in the
// shop. Either way the slot's reservation answers busy for a job that
// started in between.
enum class BusyCheck {
  BeforeFile,  // before the file is read: a second upload is busy whatever it carries
  AfterFile,   // once the file has read and its rows are valid: a broken file gets its own error
};

// The constants of one upload kind.
struct ImportKind {
  std::string_view name;             // "importContact", the key prefix
  std::string_view file_field;       // "excelFile"
  std::uint64_t file_limit;          // bytes; a part of exactly this is read
  std::string_view missing_code;     // code of the missing-file error
  std::string_view busy_message;
  std::string_view accepted_message;
  BusyCheck busy_check = BusyCheck::BeforeFile;
};

inline constexpr ImportKind kSellOrderImport{"importSellOrder", "excelFile", 5ull * 1024 * 1024, "INVALID_DATA",
                                             "Import đơn hàng đang được xử lý. Vui lòng chờ kết quả hoàn tất.",
                                             "Đã nhận file, hệ thống đang import đơn hàng. Vui lòng chờ kết quả."};
inline constexpr ImportKind kContactImport{"importContact", "excelFile", 2ull * 1024 * 1024, "NO_FILE",
                                           "Import liên hệ đang được xử lý. Vui lòng chờ kết quả hoàn tất.",
                                           "Đã nhận file, hệ thống đang import liên hệ. Vui lòng chờ kết quả."};
inline constexpr std::string_view kProductImportKind = "importProduct";
inline constexpr std::string_view kPriceUpdateKind = "updatePriceProduct";

// Body limit of the four upload routes.
inline constexpr std::uint64_t kImportUploadBodyLimit = 6ull * 1024 * 1024;
inline constexpr std::chrono::seconds kImportStateLife{1800};

// True when the content type is multipart/form-data with a boundary; the
// body is not read. The upload routes refuse the others with the form
// reader's 400 before anything else.
bool has_form_boundary(const Request& req);

// The bytes of the first part named `kind.file_field` that carries a file
// name, or none when the form has no such part. A part longer than the
// limit, a body over the route's limit (refused unread) and a form that does
// not read all give "INVALID_DATA" "File vượt quá dung lượng cho phép (tối
// đa {}MB)", {} the limit in whole MiB.
Result<std::optional<std::string>> read_upload_file_field(Request& req, const ImportKind& kind);
// That refusal, for a limit.
ApiError upload_too_large_error(std::uint64_t limit);

// For whom an import writes its records: the server's state and the
// uploader's session, each record going through run_write_operation.
struct ImportWriter {
  AppState& state;
  const Session& session;
};

// Milliseconds since the epoch, "-", eight random characters of [0-9a-z].
std::string make_import_job_id();
std::string random_job_suffix();

// Holds the slot of one kind and shop; releasing it (destruction included,
// so every way out of a handler) frees the slot whatever job it maps to.
class ImportSlotGuard {
 public:
  explicit ImportSlotGuard(std::string key) : key_(std::move(key)) {}
  ImportSlotGuard(ImportSlotGuard&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }
  ImportSlotGuard& operator=(ImportSlotGuard&&) = delete;
  ImportSlotGuard(const ImportSlotGuard&) = delete;
  ~ImportSlotGuard() { release_import_slot(); }
  void release_import_slot();

 private:
  std::string key_;
};

// The running job's id when the slot of (kind, shop) is held.
std::optional<std::string> running_import_job(std::string_view kind, std::string_view shop_id);
// The guard of the slot, or the job id of the import that holds it.
std::variant<ImportSlotGuard, std::string> reserve_import_slot(std::string_view kind, std::string_view shop_id,
                                                                std::string_view job_id);

// Stores {"jobId", "updatedAt", then the entries of `state`} under (kind,
// shop, job) in the job table (http/job_table.hpp) for kImportStateLife,
// which first purges every expired entry.
void store_import_job_state(std::string_view kind, std::string_view shop_id, std::string_view job_id,
                            const Json& state);
// The stored state as the success body, "INVALID_DATA" "Thiếu jobId" without
// a jobId, or "JOB_NOT_FOUND" with `not_found_message` when there is none or
// it is 1800 s old or older.
Result<Json> lookup_import_job_state(std::string_view kind, std::string_view shop_id, const QueryParams& query,
                                     std::string_view not_found_message);

// The uploaded workbook's sheets: the refusals of read_upload_file_field,
// `kind.missing_code` "Không tìm thấy file upload" without the field, or the
// loader's message as INVALID_DATA.
Result<std::vector<ImportSheet>> read_upload_sheets(Request& req, const ImportKind& kind);

// The state stored when a job starts: "processing" with its progress and
// no result.
Json make_import_processing_state(Json progress);

// The state stored when a worker ends: "done" with the result and error
// null, or "failed" with error ["INVALID_DATA", message] and ms the message.
Json make_import_final_state(Json progress, Json result, const std::optional<std::string>& failure);

Response make_import_accepted_reply(std::string_view job_id, std::string_view message);
Response make_import_busy_reply(std::string_view running_job_id, std::string_view message);

}  // namespace mirel
