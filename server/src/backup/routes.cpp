#include "backup/routes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>

#include "backup/backup_file.hpp"
#include "backup/leftovers.hpp"
#include "backup/download_links.hpp"
#include "backup/reset_snapshot.hpp"
#include "backup/restore_job.hpp"
#include "backup/restore_room.hpp"
#include "backup/restore_swap.hpp"
#include "http/layers.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "lock/pin.hpp"
#include "lock/throttle.hpp"
#include "store/open.hpp"
#include "store/request_waits.hpp"
#include "store/snapshot_writeback.hpp"
#include "platform/file_io.hpp"
#include "platform/file_removal.hpp"
#include "platform/private_folder.hpp"
#include "text/time.hpp"

namespace mirel {
namespace fs = std::filesystem;

// These routes run their jobs on the request's own worker thread (no
// handler road): the jobs take the database lock only for their copy or
// swap, and the throttle and token locks are never held with it.
namespace {
constexpr std::string_view kDefaultLinkHost = "127.0.0.1:5328";
const std::string kPinLocked = "Nhập sai nhiều lần, thử lại sau ít phút";

// A job that throws ends "abnormally": its text is the whole message.
template <class Job>
auto run_job(Job&& job) -> decltype(job()) {
  try {
    return job();
  } catch (const std::exception& e) {
    return std::unexpected(make_invalid_data_error(std::string("Công việc dừng bất thường: ") + e.what()));
  }
}

std::string header_text(const Request& req, std::string_view name) {
  auto value = req.header(name);
  return value && is_visible_ascii(*value) ? std::string(*value) : std::string();
}

Status pin_entry_open(AppState& state) {
  if (auto open = check_pin_lockout(state); !open) return fail(ApiError::code_message("LOGIN_LOCKED", kPinLocked));
  return {};
}

Response backup_handler(const AppStatePtr& state, Request& req) {
  if (auto session = session_check(req, *state); !session) return error_response(session.error());
  const std::string name = make_backup_file_name();
  std::expected<void, BackupFailure> done;
  try {
    done = backup_job(*state, name);
  } catch (const std::exception& e) {
    done = std::unexpected(BackupFailure{e.what(), true});
  }
  if (!done && done.error().busy) return error_response(*done.error().busy);
  if (!done && done.error().stopped)
    return error_response(make_invalid_data_error("Công việc sao lưu dừng bất thường: " + done.error().text));
  if (!done) return error_response(make_invalid_data_error("Không tạo được bản sao lưu: " + done.error().text));
  auto host = req.header("host");
  const std::string link_host(host && is_visible_ascii(*host) ? *host : kDefaultLinkHost);
  Json payload = Json::object();
  payload["link"] = append_app_key("http://" + link_host + "/local/files/" + name);
  payload["fileName"] = name;
  return ok_response(std::move(payload));
}

Response download_backup_file(const AppStatePtr& state, Request& req) {
  const std::string& name = req.path_param;
  if (!is_backup_file_name(name)) return empty_response(404);
  const std::filesystem::path path = state->exports_dir / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return empty_response(404);
  // Streamed from the file (a backup may be large); one that cannot be
  // opened by then is a 404.
  Response r;
  r.file_path = path.string();
  r.content_type = "application/octet-stream";
  r.set_header("content-disposition", "attachment; filename=\"" + name + "\"");
  return r;
}

static_assert(kMaxRestoreBytes <= kLargestBodyLimit);

std::uint64_t live_db_bytes(const AppState& state) {
  std::error_code ec;
  const auto live = fs::file_size(*state.db_path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(live);
}

// What the front door reads of an upload: no more than
// restore_room_before_upload fits (a longer one is left unread and refused
// below from its declared length, before anything is written).
std::uint64_t upload_read_room(const AppState& state) {
  return largest_received_upload(free_room(state.exports_dir), live_db_bytes(state));
}

// The room on the disk as the front door found it, before its copy of the
// body (the free bytes now, and the received body back), the live
// database's size (its safety copy), and so the largest upload that fits:
// the front door's rule, reckoned again from the same figures.
struct UploadRoom {
  std::uint64_t free = 0;
  std::uint64_t live_db = 0;
  std::uint64_t most = 0;
  // check_restore_room for an upload of `bytes`.
  Status fits(std::uint64_t bytes) const {
    return check_restore_room(restore_room_before_upload(bytes, live_db), free);
  }
};

// The room, or the refusal before anything more is written: an announced
// length is checked at once; a body without one is bounded as it comes.
Result<UploadRoom> upload_room(const AppState& state, const Request& req) {
  const std::uint64_t declared = req.declared_length.value_or(0);
  UploadRoom room{.free = saturating_add(free_room(state.exports_dir), req.received_body_bytes),
                  .live_db = live_db_bytes(state)};
  room.most = largest_received_upload(room.free, room.live_db);
  if (auto fits = room.fits(std::min(declared, kMaxRestoreBytes)); !fits) return fail(fits.error());
  return room;
}

// Writes the request's body into the new file `spool`, block by block; a
// body past `room.most` bytes stops with room.fits' refusal.
std::expected<void, Response> spool_body(Request& req, const fs::path& spool, const UploadRoom& room) {
  const int fd = ::open(spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(error_response(invalid_data_from_io_error({errno, std::generic_category()})));
  std::error_code io;
  std::uint64_t spooled = 0;
  // At the disk's pace: an upload of GBs left to the kernel's write-back can
  // stall a write for seconds, past the server's wait for the body's next bytes.
  WriteBehind behind(fd, false);  // read back by the restore next
  auto streamed = stream_raw_body(req, [&](const char* data, std::size_t n) {
    spooled += n;
    if (spooled > room.most) return false;
    auto written = platform::write_all(fd, std::string_view(data, n));
    if (!written) io = written.error();
    else behind.appended(n);
    return written.has_value();
  });
  ::close(fd);
  if (io) return std::unexpected(error_response(invalid_data_from_io_error(io)));
  if (spooled > room.most) return std::unexpected(error_response(room.fits(spooled).error()));
  return streamed;
}

Response restore_handler(const AppStatePtr& state, Request& req) {
  if (auto session = session_check(req, *state); !session) return error_response(session.error());
  if (auto open = pin_entry_open(*state); !open) return error_response(open.error());
  auto room = upload_room(*state, req);
  if (!room) return error_response(room.error());
  (void)platform::make_private_folder(state->exports_dir);  // a folder that cannot be made fails the spool's open
  const fs::path spool = new_upload_spool_path(state->exports_dir);
  // The upload goes to a file (a backup may be large) and from there
  // through the restore; it is removed on every path.
  struct RemoveSpool {
    const fs::path& path;
    ~RemoveSpool() {
      std::error_code ignored;
      (void)platform::remove_file_in_steps(path, ignored);
    }
  } remove_spool{spool};
  if (auto spooled = spool_body(req, spool, *room); !spooled) return std::move(spooled.error());
  // The request is whole once spooled: its waits from here on have their bound.
  RequestDeadline::Scope deadline(RequestDeadline::kFresh);
  const std::string pin = header_text(req, "pin");
  Result<bool> matches = [&]() -> Result<bool> {
    auto db = lock_database_for_request(*state);
    if (!db) return fail(db.error());
    return verify_pin(**db, pin);
  }();
  if (!matches) return error_response(matches.error());
  record_pin_result(*state, *matches);
  if (!*matches) return error_response(ApiError::code_message("PASSWORD_NOT_MATCH", "Mã PIN không đúng"));
  const fs::path db_path = *state->db_path;
  auto password = decode_backup_password(header_text(req, "backup-password-hex"));
  if (!password) return error_response(password.error());
  auto done = run_job([&] { return restore_job(*state, db_path, spool, password->value()); });
  if (!done) return error_response(done.error());
  return ok_response(Json::object());
}

Response reset_handler(const AppStatePtr& state, Request&) {
  const fs::path db_path = *state->db_path;
  if (auto done = run_job([&] { return reset_job(*state, db_path); }); !done) return error_response(done.error());
  clear_pin_throttle(*state);
  return ok_response(Json::object());
}

Response reset_snapshot_handler(const AppStatePtr& state, Request& req) {
  if (auto session = session_check(req, *state); !session) return error_response(session.error());
  Json payload = Json::object();
  auto latest = find_latest_reset_snapshot(*state->db_path);
  payload["exists"] = latest.has_value();
  payload["time"] = nullptr;
  std::error_code ec;
  if (latest) {
    const auto written = fs::last_write_time(*latest, ec);
    if (!ec) {
      const auto at = std::chrono::file_clock::to_sys(written);
      payload["time"] = millis_to_iso_text(
          std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    }
  }
  return ok_response(std::move(payload));
}

Response restore_reset_snapshot_handler(const AppStatePtr& state, Request& req) {
  if (auto session = session_check(req, *state); !session) return error_response(session.error());
  auto body = bind_json_body(req, {{"pin", FieldKind::Text, true}});
  if (!body) return std::move(body.error());
  auto snapshot = find_latest_reset_snapshot(*state->db_path);
  if (!snapshot) return error_response(make_invalid_data_error("Không có dữ liệu trước khi reset"));
  if (auto open = pin_entry_open(*state); !open) return error_response(open.error());
  const std::string pin = (*body)["pin"].get<std::string>();
  const fs::path db_path = *state->db_path;
  auto done = run_job([&] { return reset_snapshot_restore_job(*state, *snapshot, db_path, pin); });
  if (!done) return error_response(done.error());
  clear_pin_throttle(*state);
  return ok_response(Json::object());
}
}  // namespace

RouteGroup backup_routes() {
  RouteGroup g;
  g.post("/local/backup", ReadsDataFiles{backup_handler});
  g.get("/local/files/{name}", download_backup_file);
  g.post("/local/restore", restore_handler);
  g.body_limit("/local/restore", kMaxRestoreBytes);
  g.read_room("/local/restore", upload_read_room);
  g.session_first("/local/restore");
  g.post("/local/reset", reset_handler);
  g.get("/local/resetSnapshot", reset_snapshot_handler);
  g.post("/local/restoreResetSnapshot", restore_reset_snapshot_handler);
  return g;
}

}  // namespace mirel
