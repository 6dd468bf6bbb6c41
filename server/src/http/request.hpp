#pragma once
// The server's own request and response, independent of the HTTP library.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel {

// Reads the request body from the connection, at most once.
// `sink` receives each chunk; returning false stops reading.
using BodyPump = std::function<bool(const std::function<bool(const char*, std::size_t)>& sink)>;

enum class BodyReadError { TooLarge, Failed };

struct Request {
  std::string method;   // "GET", "POST", ...
  std::string path;     // percent-decoded path
  std::string target;   // as received: path, then "?" and the raw query
  std::string query;    // raw query text after "?" (empty when none)
  bool has_query = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string remote_addr;
  // When the front door had the request whole: its deadline runs from here
  // (none: from the router's entry, for a request made in process).
  std::optional<std::chrono::steady_clock::time_point> arrived;

  // Set by the router for the matched route.
  std::string path_param;
  std::uint64_t body_limit = 0;
  // Set by the app-key check when it lets the request through. A body is
  // read only for the route's handler, or by a layer once this is set: a
  // refused caller's body stays unread on the connection, which closes.
  bool caller_admitted = false;

  // The body: either already in `buffered` or still on the connection.
  std::optional<std::string> buffered;
  BodyPump pump;
  // The length the client announced (Content-Length), or for a body of
  // unknown length the front door refused its length as far as it is known
  // (the whole, counted to its end past the read room; past the route's
  // limit, the limit and one byte); a longer one than the route's limit is
  // refused before any byte is read.
  std::optional<std::uint64_t> declared_length;
  // The body bytes the front door received before the handler ran: the
  // whole body (framing included), or 0 when it left the body unread or
  // refused it part way.
  std::uint64_t received_body_bytes = 0;
  std::optional<BodyReadError> body_error;  // a failed read is remembered

  // First value of a header; names compare without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;

  // The whole body, up to `body_limit` bytes (TooLarge beyond it, or at once
  // when `declared_length` is beyond it).
  std::expected<std::string_view, BodyReadError> body();
  // Streams the body in chunks, up to `body_limit` bytes (TooLarge as above).
  std::expected<void, BodyReadError> stream_body(const std::function<bool(const char*, std::size_t)>& sink);
};

struct Response {
  int status = 200;
  std::string content_type;  // empty: no content type
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this file's content (the front door writes it
  // from the file, http/wire_answer.hpp).
  std::optional<std::string> file_path;

  void set_header(std::string name, std::string value);
  std::optional<std::string_view> header(std::string_view name) const;
};

// Names (of headers, media types, form fields) compared without regard to
// ASCII case, by Beast's rule: equal, and in order.
bool same_name(std::string_view a, std::string_view b);
bool name_before(std::string_view a, std::string_view b);

Response plain_text_response(int status, std::string text);
Response empty_response(int status);

}  // namespace mirel
