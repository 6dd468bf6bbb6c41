#include "notify/routes.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include "http/handler_road.hpp"
#include "notify/notify_lists.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// The list's cursor: the createdAt query value, if any.
Result<std::optional<std::string>> read_list_cursor(const QueryParams& query) {
  const std::string* cursor = query.get("createdAt");
  return cursor ? std::optional<std::string>(*cursor) : std::nullopt;
}

// Test hook: when the server is started with MIREL_TEST_NOW_MS (epoch
// milliseconds), the clock of text/time.hpp is fixed at that instant for the
// whole run. Only the test suite sets it, to drive the reminders' local day
// slots through a real server; it is not a setting of the product.
void apply_test_clock_from_environment() {
  const char* value = std::getenv("MIREL_TEST_NOW_MS");
  if (!value || !*value) return;
  char* end = nullptr;
  long long ms = std::strtoll(value, &end, 10);
  if (end && *end == '\0') set_test_clock(static_cast<std::int64_t>(ms));
}

}  // namespace

RouteGroup notify_routes() {
  apply_test_clock_from_environment();
  RouteGroup g;
  g.get("/notify/notify/pending", locked_handler(no_input, pending_notifications));
  g.get("/notify/notify/list", locked_handler(query_params(read_list_cursor), list_notifications));
  g.get("/notify/notify/countUnRead", locked_handler(no_input, count_unread_notifications));
  g.put("/notify/notify/read", locked_handler(whole_json_body, mark_notification_read));
  g.put("/notify/notify/markAllRead", locked_handler(no_input, mark_all_notifications_read));
  g.get("/notify/notify/setting", read_handler(no_input, get_notify_setting));
  g.put("/notify/notify/setting", locked_handler(whole_json_body, put_notify_setting));
  g.get("/notify/notify/upcoming", read_handler(no_input, upcoming_notifications));
  return g;
}

}  // namespace mirel
