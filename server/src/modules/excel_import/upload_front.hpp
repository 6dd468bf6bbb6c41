#pragma once
// What every workbook upload does before its job runs: the session, the
// form's boundary, the busy check (unless the kind checks after the file), the
// file field, the workbook, its rows, then the kind's slot under a fresh job
// id, which answers busy for a job running by then.
#include <expected>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/session.hpp"
#include "http/replies.hpp"
#include "http/request.hpp"
#include "http/session.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/workbook.hpp"
#include "store/app_state.hpp"

namespace mirel {

template <class Rows>
struct AcceptedUpload {
  Session session;
  Rows rows;
  std::string job_id;
  ImportSlotGuard slot;
};

// `read_rows(sheets)` gives the rows or the text of an INVALID_DATA refusal.
// Any refusal comes back as the reply to send.
template <class ReadRows>
auto accept_workbook_upload(AppState& state, Request& req, const ImportKind& kind, ReadRows read_rows)
    -> std::expected<
        AcceptedUpload<typename std::invoke_result_t<ReadRows, const std::vector<ImportSheet>&>::value_type>,
        Response> {
  using Rows = typename std::invoke_result_t<ReadRows, const std::vector<ImportSheet>&>::value_type;
  using Out = std::expected<AcceptedUpload<Rows>, Response>;
  auto session = session_check(req, state);
  if (!session) return Out(std::unexpect, error_response(session.error()));
  if (!has_form_boundary(req))
    return Out(std::unexpect, plain_text_response(400, "Invalid `boundary` for `multipart/form-data` request"));
  if (kind.busy_check == BusyCheck::BeforeFile) {
    if (auto running = running_import_job(kind.name, session->shopId))
      return Out(std::unexpect, make_import_busy_reply(*running, kind.busy_message));
  }
  auto sheets = read_upload_sheets(req, kind);
  if (!sheets) return Out(std::unexpect, error_response(sheets.error()));
  auto rows = read_rows(*sheets);
  if (!rows) return Out(std::unexpect, error_response(ApiError::code_message("INVALID_DATA", rows.error())));
  sheets->clear();
  std::string job_id = make_import_job_id();
  auto slot = reserve_import_slot(kind.name, session->shopId, job_id);
  if (auto* running = std::get_if<std::string>(&slot))
    return Out(std::unexpect, make_import_busy_reply(*running, kind.busy_message));
  return Out(std::in_place, AcceptedUpload<Rows>{std::move(*session), std::move(*rows), std::move(job_id),
                                                 std::move(std::get<ImportSlotGuard>(slot))});
}

}  // namespace mirel
