/*
 * Supplies what the importers share around a background job: reading the upload, reserving a slot
 * per kind and shop, storing job states and shaping the replies. Slots and job states are kept
 * apart: a slot says that an import is running and is freed by release_import_slot, while a state
 * is what a client looks up by jobId and lasts for kImportStateLife. An importer should decide
 * with reserve_import_slot, since only that call checks and claims in one step.
 */
#include "modules/excel_import/jobs.hpp"

#include <mutex>
#include <unordered_map>

#include "http/job_table.hpp"
#include "http/replies.hpp"
#include "text/codes.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// Changes ASCII letters only and ignores the locale, which suits header names and values.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Maps kind and shop to the id of the running job. It lives in this process's memory, so a restart
// forgets the slots.
struct RunningImports {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> job_by_key;
};
RunningImports& running_imports() {
  static RunningImports imports;
  return imports;
}

// The shop is part of the key, so a job id used under another shop finds nothing.
std::string job_key(std::string_view kind, std::string_view shop_id, std::string_view job_id) {
  std::string key(kind);
  key += ':';
  key += shop_id;
  key += ':';
  key += job_id;
  return key;
}

}  // namespace

// True for a multipart/form-data content type with a non-empty boundary. The type and the
// parameter name match in any case, and the first boundary parameter decides.
bool has_form_boundary(const Request& req) {
  auto ct = req.header("content-type");
  if (!ct) return false;
  std::string_view value = *ct;
  if (ascii_lower(trim_blanks(value.substr(0, value.find(';')))) != "multipart/form-data") return false;
  for (std::size_t pos = value.find(';'); pos != std::string_view::npos;) {
    std::size_t next = value.find(';', pos + 1);
    // Without a further ";" `next` is npos and serves as the count, taking the rest. For
    // "multipart/form-data; boundary=abc" the item is "boundary=abc", which yields "abc".
    std::string_view item = trim_blanks(value.substr(pos + 1, next == std::string_view::npos ? next : next - pos - 1));
    auto eq = item.find('=');
    if (eq != std::string_view::npos && ascii_lower(trim_blanks(item.substr(0, eq))) == "boundary") {
      std::string_view boundary = trim_blanks(item.substr(eq + 1));
      if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
      return !boundary.empty();
    }
    pos = next;
  }
  return false;
}

ApiError upload_too_large_error(std::uint64_t limit) {
  // Whole megabytes, rounded down: 10485760 bytes read as "10MB".
  return ApiError::code_message(
      "INVALID_DATA", "File vượt quá dung lượng cho phép (tối đa " + std::to_string(limit / (1024 * 1024)) + "MB)");
}

Result<std::optional<std::string>> read_upload_file_field(Request& req, const ImportKind& kind) {
  auto form = read_multipart(req);
  if (!form) return fail(upload_too_large_error(kind.file_limit));
  for (auto& part : form->parts) {
    // Parts of another name and plain fields without a filename are skipped; the first file that
    // fits is used. Finding none is a success with an empty optional, so the caller chooses the
    // error code.
    if (part.name != kind.file_field || part.filename.empty()) continue;
    if (part.data.size() > kind.file_limit) return fail(upload_too_large_error(kind.file_limit));
    return std::optional<std::string>(std::move(part.data));
  }
  return std::optional<std::string>();
}

std::string random_job_suffix() { return random_string_from("0123456789abcdefghijklmnopqrstuvwxyz", 8); }

// The random suffix tells apart jobs started in the same millisecond.
std::string make_import_job_id() { return std::to_string(get_now_millis()) + "-" + random_job_suffix(); }

void ImportSlotGuard::release_import_slot() {
  // Clearing the key makes a second release harmless: it cannot free a slot that another job has
  // taken since.
  if (key_.empty()) return;
  auto& imports = running_imports();
  std::lock_guard lock(imports.mutex);
  imports.job_by_key.erase(key_);
  key_.clear();
}

// Only a snapshot: the import may end, or another may start, as soon as the lock is released.
std::optional<std::string> running_import_job(std::string_view kind, std::string_view shop_id) {
  auto& imports = running_imports();
  std::lock_guard lock(imports.mutex);
  auto it = imports.job_by_key.find(std::string(kind) + std::string(shop_id));
  if (it == imports.job_by_key.end()) return std::nullopt;
  return it->second;
}

std::variant<ImportSlotGuard, std::string> reserve_import_slot(std::string_view kind, std::string_view shop_id,
                                                                std::string_view job_id) {
  std::string key = std::string(kind) + std::string(shop_id);
  auto& imports = running_imports();
  std::lock_guard lock(imports.mutex);
  // emplace tests and claims under one lock, so of two simultaneous uploads one gets the guard and
  // the other gets the id of the job that holds the slot.
  auto [it, inserted] = imports.job_by_key.emplace(key, job_id);
  if (!inserted) return std::string(it->second);
  return ImportSlotGuard(std::move(key));
}

void store_import_job_state(std::string_view kind, std::string_view shop_id, std::string_view job_id,
                            const Json& state) {
  Json stored = Json::object();
  stored["jobId"] = job_id;
  stored["updatedAt"] = format_now_iso();
  // Copied last, so a jobId or updatedAt inside `state` would replace the values set above. A
  // state that is not an object stores just those two.
  if (state.is_object())
    for (auto it = state.begin(); it != state.end(); ++it) stored[it.key()] = it.value();
  store_job_record(job_key(kind, shop_id, job_id), std::move(stored), kImportStateLife);
}

Result<Json> lookup_import_job_state(std::string_view kind, std::string_view shop_id, const QueryParams& query,
                                     std::string_view not_found_message) {
  const std::string* job_id = query.get("jobId");
  if (!job_id || job_id->empty()) return fail_message("INVALID_DATA", "Thiếu jobId");
  auto found = find_job_record(job_key(kind, shop_id, *job_id));
  if (!found) return fail_message("JOB_NOT_FOUND", std::string(not_found_message));
  return ok_body(std::move(*found));
}

Response make_import_accepted_reply(std::string_view job_id, std::string_view message) {
  Json payload = Json::object();
  payload["processing"] = true;
  payload["jobId"] = job_id;
  payload["ms"] = message;
  return ok_response(std::move(payload));
}

// Carries the id of the job already running, not of the refused upload, so the client can follow
// that one.
Response make_import_busy_reply(std::string_view running_job_id, std::string_view message) {
  Json body = Json::object();
  body["error"] = "processing";
  body["processing"] = true;
  body["jobId"] = running_job_id;
  body["ms"] = message;
  return json_response(body);
}

Result<std::vector<ImportSheet>> read_upload_sheets(Request& req, const ImportKind& kind) {
  auto file = read_upload_file_field(req, kind);
  // Two levels: the Result fails when the upload cannot be taken, while an empty optional inside
  // it means that no file was sent, which answers with the kind's own code.
  if (!file) return fail(file.error());
  if (!*file) return fail(ApiError::code_message(kind.missing_code, "Không tìm thấy file upload"));
  auto sheets = load_xlsx_sheets(**file);
  if (!sheets) return fail(ApiError::code_message("INVALID_DATA", sheets.error()));
  return std::move(*sheets);
}

// The result key is present but null until make_import_final_state fills it.
Json make_import_processing_state(Json progress) {
  return Json{{"status", "processing"}, {"progress", std::move(progress)}, {"result", nullptr}};
}

// On failure the result keeps what it already holds, such as counts, and gains the error pair and
// "ms"; on success "error" is set to null, so that key exists either way. `result` must be a JSON
// object or null, because it is indexed by name.
Json make_import_final_state(Json progress, Json result, const std::optional<std::string>& failure) {
  if (!failure) {
    result["error"] = nullptr;
  } else {
    result["error"] = Json::array({"INVALID_DATA", *failure});
    result["ms"] = *failure;
  }
  return Json{{"status", failure ? "failed" : "done"}, {"progress", std::move(progress)}, {"result", std::move(result)}};
}

}  // namespace mirel
