#pragma once
// The server's own request and response, independent of the HTTP library.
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

  // Set by the router for the matched route.
  std::string path_param;
  std::uint64_t body_limit = 0;

  // The body: either already in `buffered` or still on the connection.
  std::optional<std::string> buffered;
  BodyPump pump;
  std::optional<BodyReadError> body_error;  // a failed read is remembered

  // First value of a header; names compare without regard to case.
  std::optional<std::string_view> header(std::string_view name) const;

  // The whole body, up to `body_limit` bytes (TooLarge beyond it).
  std::expected<std::string_view, BodyReadError> body();
  // Streams the body in chunks, up to `body_limit` bytes.
  std::expected<void, BodyReadError> stream_body(const std::function<bool(const char*, std::size_t)>& sink);
};

struct Response {
  int status = 200;
  std::string content_type;  // empty: no content type
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is this file's content (sent by the adapter).
  std::optional<std::string> file_path;

  void set_header(std::string name, std::string value);
  std::optional<std::string_view> header(std::string_view name) const;
};

Response plain_text_response(int status, std::string text);
Response empty_response(int status);

}  // namespace mirel
