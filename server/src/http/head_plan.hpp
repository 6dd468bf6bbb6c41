#pragma once
// What a request's head decides before a byte of its body is read: whether
// the body is read at all, within what limit, and where it is served.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/app_router.hpp"

namespace mirel {

// The facts of a parsed head that the decision takes.
struct HeadFacts {
  std::string_view method;
  std::string_view target;                  // as sent: the raw path, then "?" and the query
  std::optional<std::string_view> app_key;  // the first x-app-key value
  std::optional<std::string_view> token;    // the first token value
};

struct HeadPlan {
  std::string path;  // the target's, decoded (decode_path)
  // Read the body (when the head announces one), at most `body_limit`
  // bytes, of which the front door keeps at most `read_room` (the route's
  // read room): one announced longer than that stays unread, one of unknown
  // length that passes it is read on without being kept, to learn its whole
  // length. A body not read stays on the connection, which closes after the
  // answer.
  bool read_body = false;
  std::uint64_t body_limit = 0;
  std::uint64_t read_room = 0;
  bool on_loop = false;   // served on the event loop (it never waits)
  // Held at the front door, with no worker, until the server is woken (the
  // store opened, a swap of the data let go of the files):
  // AppRouter::holds.
  bool hold = false;
  // The caller showed the app key (app_key_shown): past the cap its
  // connection gives way only after every keyless one.
  bool shows_key = false;
};

// Whether a request may wait for the store at all: a preflight and a caller
// the app key refuses are answered at once, as the layers answer them,
// whatever the store waits for (the opening, a swap).
bool may_wait_for_store(std::string_view method, bool admitted);

// A body only for a method whose handler may read one (POST, PUT, PATCH,
// DELETE), of a caller the app key admits (app_key_admits), to a route that
// serves the method (AppRouter::body_limit, of `app`: a fallback only when
// it hands the request on, FallbackBody; none without a router), within
// that route's limit, and for a route that checks the session first only
// with a live token (AppRouter::refuses_session). The answer of a request
// whose body is not read is the router's as ever: its layers refuse it
// (403, 404, 405), or its handler does: with no session, or from the
// declared length (413, a restore's room refusal); the error mode answers
// every request from its head. GET /healthCheck waits for nothing, so it
// is served on the loop.
// A request that may wait for the store is held when `app` holds it.
// With `read_unrouted`, the body of a caller who shows the key is read also
// to a path or method no route takes (within kDefaultBodyLimit), for the
// request log, unless a fallback answers those (the error mode:
// AppRouter::answers_unrouted_itself); a keyless one's (to a /media/ path)
// never is.
HeadPlan plan_head(const HeadFacts& head, const AppRouter* app, bool read_unrouted = false);

// True for the methods whose handler may read a body: POST, PUT, PATCH,
// DELETE (another's body is never read).
bool method_carries_body(std::string_view method);

// The path of a request target (before any "?"), percent-decoded: "%" and
// two hex digits give their byte, every other byte stays ("+" included).
std::string decode_path(std::string_view target);

}  // namespace mirel
