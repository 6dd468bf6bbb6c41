#include "modules/excel_export/export_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "backup/download_links.hpp"
#include "http/layers.hpp"
#include "modules/excel_export/export_jobs.hpp"
#include "platform/private_folder.hpp"

namespace mirel {

namespace {

constexpr auto kStaleWorkbookAge = std::chrono::seconds(86'400);
constexpr const char* kFallbackHost = "127.0.0.1:5328";

// libxlsxwriter's close stamps the workbook's created time through the
// non-reentrant gmtime (1.1.4's header promises no other road even for a
// created time set by workbook_set_properties), so two exports that finish
// at once would share its static result. Closes take turns on this mutex;
// each holds it only for its own close (the workbook's zip written), so the
// wait is bounded by the exports finishing before it.
std::mutex& workbook_close_mutex() {
  static std::mutex mutex;
  return mutex;
}

ApiError save_error(std::string_view reason) {
  return make_invalid_data_error("Không tạo được file Excel: " + std::string(reason));
}

}  // namespace

void remove_stale_workbooks(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    const auto written = it->last_write_time(entry_ec);
    if (entry_ec || written >= now || now - written <= kStaleWorkbookAge) continue;
    if (!it->path().string().ends_with(".xlsx")) continue;
    std::filesystem::remove(it->path(), entry_ec);
  }
}

std::string export_download_link(const Request& req, const std::string& file_name) {
  auto host = req.header("host");
  std::string link = "http://";
  link += host && is_visible_ascii(*host) ? std::string(*host) : std::string(kFallbackHost);
  link += "/tool/files/";
  link += encode_uri_component(file_name);
  return append_app_key(std::move(link));
}

Result<SavedExport> save_workbook_to_files(const std::filesystem::path& folder, const Request& req,
                                           ExportWorkbook workbook, ExportFileName name) {
  remove_stale_workbooks(folder);
  {
    std::lock_guard<std::mutex> one_close(workbook_close_mutex());
    if (auto closed = workbook.close(); !closed) return fail(closed.error());
  }
  const std::string temporary = workbook.temporary_path().string();
  // The library writes the file as the umask gives (0644 under most); a
  // workbook holds the shop's data as a backup does, so it is the user's only.
  if (auto tight = platform::tighten_file(workbook.temporary_path()); !tight) return fail(save_error(tight.error()));
  // link(2) refuses an existing target, so two exports named in the same
  // millisecond never serve each other's workbook.
  for (;;) {
    std::string target = (folder / name.text()).string();
    if (::link(temporary.c_str(), target.c_str()) == 0) break;
    if (errno != EEXIST) return fail(save_error(std::strerror(errno)));
    ++name.millis;
  }
  std::string file_name = name.text();  // the temporary goes with the workbook
  return SavedExport{export_download_link(req, file_name), std::move(file_name)};
}

Result<Json> publish_export_job(const std::filesystem::path& folder, const Request& req, ExportWorkbook workbook,
                                ExportFileName name) {
  auto saved = save_workbook_to_files(folder, req, std::move(workbook), std::move(name));
  if (!saved) return fail(saved.error());
  Json reply = Json::object();
  reply["processing"] = true;
  reply["jobId"] = record_export_job(saved->link, saved->file_name);
  reply["ms"] = kExportPreparingMessage;
  return reply;
}

Result<Json> publish_export_file(const std::filesystem::path& folder, const Request& req, ExportWorkbook workbook,
                                 ExportFileName name) {
  auto saved = save_workbook_to_files(folder, req, std::move(workbook), std::move(name));
  if (!saved) return fail(saved.error());
  Json reply = Json::object();
  reply["link"] = std::move(saved->link);
  reply["fileName"] = std::move(saved->file_name);
  return reply;
}

}  // namespace mirel
