#include "media/routes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/log_line.hpp"
#include "http/layers.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "media/media_names.hpp"
#include "platform/file_io.hpp"
#include "store/open.hpp"

namespace mirel {

namespace {

constexpr std::string_view kDefaultMediaHost = "127.0.0.1:5328";
constexpr const char* kUnsupportedImage = "Chỉ hỗ trợ ảnh JPG, PNG, WEBP, GIF";
constexpr const char* kImmutableCache = "public, max-age=31536000, immutable";

std::string_view trim_blanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Writes the bytes to the file, created or truncated; the system's error text
// on failure. What was written before a failure stays.
std::optional<std::string> write_media_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::string(std::strerror(errno));
  if (auto written = platform::write_all(fd, bytes); !written) {
    ::close(fd);
    return written.error().message();
  }
  if (::close(fd) != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

// The session first: a refused caller's body is never read. The declared type
// decides the extension before the body's length is looked at.
Response upload_media_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_raw_body(req);
  if (!body) return std::move(body.error());
  std::string_view declared;
  if (auto ct = req.header("content-type"); ct && is_visible_ascii(*ct)) declared = *ct;
  auto extension = media_extension_for(declared);
  if (!extension) return error_response(make_invalid_data_error(kUnsupportedImage));
  if (body->empty()) return error_response(ApiError::code("validate"));
  std::string name = random_hex(16) + "." + std::string(*extension);
  if (auto failed = write_media_file(state->images_dir / name, *body)) {
    write_log_line(stderr, "Lưu ảnh lỗi: " + *failed);
    return error_response(make_invalid_data_error("Không lưu được ảnh"));
  }
  std::string_view host = kDefaultMediaHost;
  if (auto h = req.header("host"); h && is_visible_ascii(*h)) host = *h;
  Json payload = Json::object();
  payload["url"] = "http://" + std::string(host) + "/media/" + name;
  return ok_response(std::move(payload));
}

// 404 with an empty body for a name that is no stored image's or a file that
// cannot be read.
Response serve_media_handler(const AppStatePtr& state, Request& req) {
  auto name = read_path_param(req);
  if (!name) return std::move(name.error());
  if (!check_media_file_name(*name)) return empty_response(404);
  const std::filesystem::path path = state->images_dir / *name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return empty_response(404);
  // Streamed from the file; one that cannot be opened by then is a 404.
  Response r;
  r.status = 200;
  r.content_type = std::string(media_content_type_for(*name));
  r.set_header("Cache-Control", kImmutableCache);
  r.file_path = path.string();
  return r;
}

}  // namespace

std::optional<std::string_view> media_extension_for(std::string_view content_type) {
  std::string_view essence = trim_blanks(content_type.substr(0, content_type.find(';')));
  if (essence == "image/jpeg" || essence == "image/jpg") return "jpg";
  if (essence == "image/png") return "png";
  if (essence == "image/gif") return "gif";
  if (essence == "image/webp") return "webp";
  return std::nullopt;
}

std::string_view media_content_type_for(std::string_view name) {
  std::size_t dot = name.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (ext == "webp") return "image/webp";
  if (ext == "png") return "image/png";
  if (ext == "gif") return "image/gif";
  return "image/jpeg";
}

RouteGroup media_routes() {
  RouteGroup g;
  g.post("/media/upload", upload_media_handler);
  g.body_limit("/media/upload", kMediaUploadLimit);
  g.session_first("/media/upload");
  g.get("/media/{file}", serve_media_handler);
  return g;
}

}  // namespace mirel
