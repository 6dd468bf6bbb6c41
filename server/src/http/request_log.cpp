/*
 * Reports refused requests on stderr after the inner layers have answered: one line for a 404, and
 * for a JSON body with a non-null "error" a line with the error, its "ms" and perhaps the request
 * body. Text from the request or the answer goes through escape_log_text first, so a line break
 * inside it cannot start a log line of its own.
 */
#include <fmt/format.h>

#include <cstdio>

#include "http/layers.hpp"
#include "http/replies.hpp"

namespace mirel {

namespace {
std::string valid_utf8(std::string_view bytes) {
  // Invalid sequences become U+FFFD; the JSON library's replacing dump does
  // the work on a string value.
  std::string s = Json(std::string(bytes)).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The dump is a quoted, escaped JSON string; parsing it back undoes both. Exceptions are off, so
  // a failure would give an empty string.
  Json back = Json::parse(s, nullptr, false);
  return back.is_string() ? back.get<std::string>() : std::string();
}

void write_stderr(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }
}  // namespace

std::string escape_log_text(std::string_view text) {
  const std::string valid = valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto c = static_cast<unsigned char>(valid[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xc2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9f) {
      // U+0080..U+009F, the C1 controls (NEL among them).
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(valid[i + 1]));
      // After C2 the second byte equals the code point (C2 85 is U+0085), so it was printed as it
      // stands and is skipped.
      ++i;
    } else if (c == 0xe2 && valid.compare(i + 1, 1, "\x80") == 0 && i + 2 < valid.size() &&
               (valid[i + 2] == '\xa8' || valid[i + 2] == '\xa9')) {
      out += valid[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

Layer request_log_layer() {
  return [](Request& req, const Next& next) -> Response {
    const std::string method = escape_log_text(req.method);
    const std::string target = escape_log_text(mask_app_key_in_target(req.target));
    Response res = next(req);
    if (res.status == 404) {
      write_stderr("[404] " + method + " " + target + "\n");
      return res;
    }
    Json body = Json::parse(res.body, nullptr, false);
    // An empty or non-JSON body parses to a discarded value and ends here.
    if (!body.is_object()) return res;
    auto err = body.find("error");
    if (err == body.end() || err->is_null()) return res;
    auto ms = body.find("ms");
    std::string line = "[ERR] " + method + " " + target + " -> " + escape_log_text(dump_json(*err)) + " " +
                       (ms == body.end() ? std::string("null") : escape_log_text(dump_json(*ms))) + "\n";
    // The body as the handler read it, or, when no one did, read now within
    // the route's limit; a refused caller's body is never read.
    if (req.caller_admitted && req.path.rfind("/local/", 0) != 0) {
      // body() returns the kept text after an earlier body() call; once a handler has streamed a
      // pumped body it comes back empty, and no body line is written.
      auto request_body = req.body();
      if (request_body && !request_body->empty()) line += "      body: " + escape_log_text(*request_body) + "\n";
    }
    write_stderr(line);
    return res;
  };
}

}  // namespace mirel
