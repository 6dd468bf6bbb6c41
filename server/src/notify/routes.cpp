/*
 * Binds each notification URL to its operation and to the reader that supplies its input.
 * Operations that write, including the GETs that refresh first, go through locked_handler; the
 * settings read and the preview go through read_handler.
 */
#include "notify/routes.hpp"

#include <optional>
#include <string>

#include "http/handler_road.hpp"
#include "notify/notify_lists.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// The list's cursor: the createdAt query value, if any.
Result<std::optional<std::string>> read_list_cursor(const QueryParams& query) {
  // The text is handed on as given. A missing cursor and one that cannot be normalized both end at
  // the newest page, through the fallback in list_notifications.
  const std::string* cursor = query.get("createdAt");
  return cursor ? std::optional<std::string>(*cursor) : std::nullopt;
}

}  // namespace

RouteGroup notify_routes() {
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
