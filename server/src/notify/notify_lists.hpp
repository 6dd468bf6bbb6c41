#pragma once
// The notification screens: the pending, listed and unread notifications,
// marking them read, the switches and the preview of the coming week. Every
// operation but the switches and the preview first runs the refresh
// (refresh_notifications) for the session's shop. They run under the
// caller's database lock with no transaction of their own: the refresh keeps
// its own savepoints, and each mark is one statement.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// {"notifies": the undelivered rows, oldest first}; they are then delivered.
Result<Json> pending_notifications(DbConn& conn, const Session& session);
// {"notifies": a page of 20 rows older than the cursor (createdAt; now + 1 s
// when none or unreadable), newest first}. Rows sharing the page's last
// createdAt are all included (the page may then hold more than 20), so the
// next page, asked with that createdAt as its cursor, loses none.
Result<Json> list_notifications(DbConn& conn, const Session& session, const std::optional<std::string>& created_at);
// {"countUnRead": n}.
Result<Json> count_unread_notifications(DbConn& conn, const Session& session);
// {notifyId}: marks that row read; {}.
Result<Json> mark_notification_read(DbConn& conn, const Session& session, const Json& body);
// Marks every row read; {"countUnRead": 0}. Runs no refresh.
Result<Json> mark_all_notifications_read(DbConn& conn, const Session& session);
// {"setting": the 18 switches}; and the change of the switches a body names.
Result<Json> get_notify_setting(DbConn& conn, const Session& session);
Result<Json> put_notify_setting(DbConn& conn, const Session& session, const Json& body);
// {"notifies": up to 60 reminders of the next 7 days}; stores nothing.
Result<Json> upcoming_notifications(DbConn& conn, const Session& session);

}  // namespace mirel
