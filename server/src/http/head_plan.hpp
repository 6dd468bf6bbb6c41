#pragma once
// What the front door must read of a request after its head, seen as the
// request parser (cpp-httplib, on the worker) will see it.
#include <optional>
#include <string>
#include <string_view>

#include "http/app_router.hpp"
#include "http/front_door.hpp"

namespace mirel {

// The first value of header `name` in `head` (names compare without regard
// to case, the value trimmed of spaces and tabs), or none.
std::optional<std::string> first_header(std::string_view head, std::string_view name);

// A body only for a method whose handler may read one (POST, PUT, PATCH,
// DELETE), only for a caller the app key admits, to a route that serves the
// method, and only within the route's limit (`app`'s; none without a
// router): a longer declared one stays on the connection, unread, and the
// handler refuses it. GET /healthCheck waits for nothing, so it is served on
// the loop.
HeadPlan plan_head(std::string_view head, const AppRouter* app);

}  // namespace mirel
