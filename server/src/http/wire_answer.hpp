#pragma once
// A Response as it goes on the wire (Boost.Beast messages, written by the
// front door's serializer): the status line, the route's headers with the
// content type, the length and the keep-alive pair, in the order of their
// names without regard to case, then the body (a file's through file_body).
// Never compressed: on the loopback bytes cost nothing, and the shell asks
// for gzip on every request. Only the front door's connections include it
// (http/door_connection.hpp).
#include <boost/beast/http.hpp>
#include <cstdint>
#include <optional>

#include "http/request.hpp"

namespace mirel {

struct WireAnswer {
  // One of the two is set: a file's answer, or any other (a HEAD's too).
  std::optional<boost::beast::http::response<boost::beast::http::string_body>> text;
  std::optional<boost::beast::http::response<boost::beast::http::file_body>> file;
  std::uint64_t body_bytes = 0;
  // The connection is kept after this answer (it says so); else it closes.
  bool keep_alive = false;
};

// `response` for the wire: without its body for a HEAD (`head_only`, with
// "Accept-Ranges: bytes"). The one place that decides whether the
// connection is kept: when the request side allows it (`may_keep`) and the
// route set no Connection header of its own (the busy answer's "close"),
// it says "Keep-Alive: timeout=3, max=100" (and "Connection: keep-alive" to
// an HTTP/1.0 request, `http10`, whose client closes otherwise), else
// "Connection: close" in place of the route's. A file that cannot be opened
// is answered 404 with no body.
WireAnswer wire_answer(Response&& response, bool head_only, bool may_keep, bool http10 = false);

}  // namespace mirel
