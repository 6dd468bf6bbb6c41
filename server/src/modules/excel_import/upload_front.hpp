#pragma once
// What every workbook upload reads before its job runs, as the input reader
// of the handler road (which has checked the session): the form's boundary,
// the busy check (unless the kind checks after the file), the file field,
// the workbook, its rows, then the kind's slot under a fresh job id, which
// answers busy for a job running by then.
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/session.hpp"
#include "http/handler_road.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel {

template <class Rows>
struct AcceptedUpload {
  Rows rows;
  std::string job_id;
  ImportSlotGuard slot;
};

// `read_rows(sheets)` gives the rows or the text of an INVALID_DATA refusal.
// Any refusal comes back as the reply to send.
template <class ReadRows>
auto accept_workbook_upload(Request& req, const Session& session, const ImportKind& kind, ReadRows read_rows)
    -> InputResult<
        AcceptedUpload<typename std::invoke_result_t<ReadRows, const std::vector<ImportSheet>&>::value_type>> {
  using Rows = typename std::invoke_result_t<ReadRows, const std::vector<ImportSheet>&>::value_type;
  using Out = InputResult<AcceptedUpload<Rows>>;
  if (!has_form_boundary(req))
    return Out(std::unexpect, plain_text_response(400, "Invalid `boundary` for `multipart/form-data` request"));
  if (kind.busy_check == BusyCheck::BeforeFile) {
    if (auto running = running_import_job(kind.name, session.shopId))
      return Out(std::unexpect, make_import_busy_reply(*running, kind.busy_message));
  }
  auto sheets = read_upload_sheets(req, kind);
  if (!sheets) return Out(std::unexpect, error_response(sheets.error()));
  auto rows = read_rows(*sheets);
  if (!rows) return Out(std::unexpect, error_response(ApiError::code_message("INVALID_DATA", rows.error())));
  sheets->clear();
  std::string job_id = make_import_job_id();
  auto slot = reserve_import_slot(kind.name, session.shopId, job_id);
  if (auto* running = std::get_if<std::string>(&slot))
    return Out(std::unexpect, make_import_busy_reply(*running, kind.busy_message));
  return Out(std::in_place,
             AcceptedUpload<Rows>{std::move(*rows), std::move(job_id), std::move(std::get<ImportSlotGuard>(slot))});
}

// An upload reader for the road: accept_workbook_upload of `kind` with
// `read_rows`, then `started(session, upload)` (the job's first stored
// state) once it is accepted.
template <class ReadRows, class Started>
auto workbook_upload(const ImportKind& kind, ReadRows read_rows, Started started) {
  return [&kind, read_rows, started](Request& req, const Session& session) {
    auto upload = accept_workbook_upload(req, session, kind, read_rows);
    if (upload) started(session, *upload);
    return upload;
  };
}

// The reads of an import job as the road's work gives them: a failed read is
// the job's to record, not the upload's answer.
template <class T>
Result<Result<T>> kept_for_the_job(Result<T> read) {
  return Result<Result<T>>(std::in_place, std::move(read));
}

}  // namespace mirel
