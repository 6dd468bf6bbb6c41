/*
 * Turns a route's Response into one Beast message ready to write. The headers are gathered in a
 * plain list first: whether the connection is kept is settled, then the body's source gives the
 * type and length, and fill sorts the list and copies it into the message. A header added to the
 * list after fill would not reach the wire.
 */
#include "http/wire_answer.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "http/front_door.hpp"

namespace mirel {

namespace bhttp = boost::beast::http;

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

bool has_header(const Headers& headers, std::string_view name) {
  return std::ranges::any_of(headers, [&](const auto& h) { return same_name(h.first, name); });
}

void set_if_absent(Headers& headers, std::string name, std::string value) {
  if (!has_header(headers, name)) headers.emplace_back(std::move(name), std::move(value));
}

template <class Body>
void fill(bhttp::response<Body>& message, int status, Headers& headers) {
  message.version(11);
  message.result(static_cast<unsigned>(status));
  // Stable, so headers that share a name, such as two Set-Cookie, keep the route's order; insert
  // then adds each as its own field, where set would replace the earlier one.
  std::ranges::stable_sort(headers, [](const auto& a, const auto& b) { return name_before(a.first, b.first); });
  for (const auto& [name, value] : headers) message.insert(name, value);
}

}  // namespace

WireAnswer wire_answer(Response&& response, bool head_only, bool may_keep, bool http10) {
  WireAnswer wire;
  Headers headers = std::move(response.headers);
  int status = response.status;
  wire.keep_alive = may_keep && !has_header(headers, "Connection");
  if (wire.keep_alive) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kIdleTimeout).count();
    headers.emplace_back("Keep-Alive",
                         "timeout=" + std::to_string(seconds) + ", max=" + std::to_string(kRequestsPerConnection));
    if (http10) headers.emplace_back("Connection", "keep-alive");
  } else {
    std::erase_if(headers, [](const auto& h) { return same_name(h.first, "Connection"); });
    headers.emplace_back("Connection", "close");
  }
  if (head_only) headers.emplace_back("Accept-Ranges", "bytes");
  bhttp::file_body::value_type file;
  if (response.file_path) {
    boost::beast::error_code ec;
    file.open(response.file_path->c_str(), boost::beast::file_mode::scan, ec);
    if (ec) {
      // The file stays closed and body_bytes 0, so this answer goes out below as a text message.
      status = 404;
    } else {
      wire.body_bytes = file.size();
      set_if_absent(headers, "Content-Type",
                    response.content_type.empty() ? "application/octet-stream" : response.content_type);
    }
  } else {
    wire.body_bytes = response.body.size();
    if (!response.content_type.empty()) set_if_absent(headers, "Content-Type", response.content_type);
    else if (!response.body.empty()) set_if_absent(headers, "Content-Type", "application/octet-stream");
  }
  // Counted for a HEAD too, though its body is left out below: a 500-byte body gives
  // "Content-Length: 500" and sends none of it. A length the route set itself is kept.
  set_if_absent(headers, "Content-Length", std::to_string(wire.body_bytes));
  if (file.is_open() && !head_only) {
    auto& message = wire.file.emplace();
    fill(message, status, headers);
    message.body() = std::move(file);
    return wire;
  }
  auto& message = wire.text.emplace();
  fill(message, status, headers);
  if (!head_only) message.body() = std::move(response.body);
  return wire;
}

}  // namespace mirel
