/*
 * Reads and marks rows of LocalNotifies and shapes them as JSON replies. The stored listings go
 * through read_notify_rows, which runs a SELECT of the shared column list and converts rows by
 * column position, so the column list and the converter must change together. Pending rows are
 * read before they are flagged delivered, and the unread count is taken after the refresh has had
 * its chance to add rows. The preview takes another path: it converts generated items directly and
 * leaves the table untouched. A failed step becomes the error of the whole call.
 */
#include "notify/notify_lists.hpp"

#include "notify/notify.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kListPageSize = 20;
constexpr std::size_t kUpcomingLimit = 60;

// An unexpected column type is reported as an SQLite mismatch, so a malformed row surfaces as a
// database error and not as a silently converted value.
ApiError row_type_error(const char* what) {
  return ApiError::db(DbError{SQLITE_MISMATCH, std::string("LocalNotifies: ") + what});
}

// Columns read by every listing, in this order.
constexpr const char* kNotifyColumns =
    "\"notifyId\", \"shopId\", \"type\", \"title\", \"body\", \"unread\", \"createdAt\", \"orderId\", \"productId\", "
    "\"classifyId\", \"groupId\"";

Json text_or_null(const Stmt& s, int i) { return s.is_null(i) ? Json(nullptr) : Json(s.text(i)); }

// The reply form of one LocalNotifies row.
Result<Json> notify_row_to_json(const Stmt& s) {
  // The indexes follow kNotifyColumns: 2 is type, 5 is unread, 7 to 10 are the nullable ids. The
  // checks come before the reads because SQLite does not enforce declared column types here.
  if (s.column_type(2) != SQLITE_INTEGER) return fail(row_type_error("type is not an integer"));
  for (int i : {0, 1, 3, 4, 6})
    if (s.column_type(i) != SQLITE_TEXT) return fail(row_type_error("a text column is not text"));
  if (s.column_type(5) != SQLITE_INTEGER) return fail(row_type_error("unread is not an integer"));
  for (int i : {7, 8, 9, 10})
    if (!s.is_null(i) && s.column_type(i) != SQLITE_TEXT) return fail(row_type_error("an id column is not text"));
  std::int64_t type = s.int64(2);
  Json o = Json::object();
  o["notifyId"] = s.text(0);
  o["shopId"] = s.text(1);
  o["type"] = type;
  o["title"] = s.text(3);
  o["body"] = s.text(4);
  o["unread"] = s.int64(5) != 0;
  o["createdAt"] = s.text(6);
  // The shape of data depends on the type: 11 carries orderId, 13 the three product ids. Other
  // types, for example a debt reminder (14), reply null even if the row holds an orderId.
  if (type == NOTIFY_DELIVERY_CHECK) {
    Json d = Json::object();
    d["orderId"] = text_or_null(s, 7);
    o["data"] = std::move(d);
  } else if (type == NOTIFY_STOCK_WARNING) {
    Json d = Json::object();
    d["productId"] = text_or_null(s, 8);
    d["classifyId"] = text_or_null(s, 9);
    d["groupId"] = text_or_null(s, 10);
    o["data"] = std::move(d);
  } else {
    o["data"] = nullptr;
  }
  return o;
}

// Runs a SELECT of kNotifyColumns and appends the reply objects to `out`.
Status read_notify_rows(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params, Json& out) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(stmt.error());
  stmt->bind_all(params);
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // One bad row fails the whole listing. By then out may hold the rows before it, so callers
    // must drop it on error.
    auto o = notify_row_to_json(*stmt);
    if (!o) return fail(o.error());
    out.push_back(std::move(*o));
  }
  return {};
}

Json payload(const char* key, Json value) {
  Json p = Json::object();
  p[key] = std::move(value);
  return p;
}

// The preview form of a reminder not yet stored.
Json upcoming_entry(const NotifyItem& item, const std::string& shop_id) {
  // createdAt and fireAt get the same text. A time that cannot be formatted becomes an empty
  // string, not an error.
  std::string at = format_time_millis(item.fireAt).value_or("");
  Json o = Json::object();
  o["notifyId"] = item.notifyId;
  o["shopId"] = shop_id;
  o["type"] = item.type;
  o["title"] = item.title;
  o["body"] = item.body;
  o["unread"] = true;
  o["createdAt"] = at;
  o["fireAt"] = at;
  o["data"] = item.orderId ? Json{{"orderId", *item.orderId}} : Json(nullptr);
  return o;
}

}  // namespace

Result<Json> pending_notifications(DbConn& conn, const Session& session) {
  if (auto st = refresh_notifications(conn, session.shopId, get_now_millis()); !st) return fail(st.error());
  Json list = Json::array();
  auto read = read_notify_rows(conn,
                               std::string("SELECT ") + kNotifyColumns +
                                   " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"delivered\" = 0 ORDER BY "
                                   "\"createdAt\"",
                               {session.shopId}, list);
  if (!read) return fail(read.error());
  // This must come after the SELECT, which filters on the same flag. The UPDATE names no ids, so
  // it matches the rows just read as long as the caller's lock keeps other writers out in between.
  auto upd = conn.prepare("UPDATE \"LocalNotifies\" SET \"delivered\" = 1 WHERE \"shopId\" = ?1 AND \"delivered\" = 0");
  if (!upd) return fail(upd.error());
  if (auto st = upd->bind(1, session.shopId).run(); !st) return fail(st.error());
  return payload("notifies", std::move(list));
}

Result<Json> list_notifications(DbConn& conn, const Session& session, const std::optional<std::string>& created_at) {
  std::int64_t now = get_now_millis();
  if (auto st = refresh_notifications(conn, session.shopId, now); !st) return fail(st.error());

  std::optional<std::string> cursor;
  if (created_at) cursor = normalize_time_value(Json(*created_at));
  // createdAt is compared as text in SQL. The added second lets a row stamped exactly at now pass
  // the strict less-than.
  if (!cursor) cursor = format_time_millis(now + 1000).value_or("9999-12-31T23:59:59.999Z");

  Json list = Json::array();
  auto page = read_notify_rows(conn,
                               std::string("SELECT ") + kNotifyColumns +
                                   " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"createdAt\" < ?2 ORDER BY "
                                   "\"createdAt\" DESC, \"notifyId\" DESC LIMIT ?3",
                               {session.shopId, *cursor, kListPageSize}, list);
  if (!page) return fail(page.error());
  // Fewer than 20 rows means nothing older is left. Example for a full page: the 20th row has time
  // T and id "c", and rows "b" and "a" also have time T; they are appended, giving 22.
  if (static_cast<std::int64_t>(list.size()) == kListPageSize) {
    // last refers into list, so its texts are copied into the parameters before the call appends
    // to list and may move its elements.
    const Json& last = list.back();
    auto ties = read_notify_rows(
        conn,
        std::string("SELECT ") + kNotifyColumns +
            " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"createdAt\" = ?2 AND "
            "\"notifyId\" < ?3 ORDER BY \"notifyId\" DESC",
        {session.shopId, last["createdAt"].get<std::string>(), last["notifyId"].get<std::string>()}, list);
    if (!ties) return fail(ties.error());
  }
  return payload("notifies", std::move(list));
}

Result<Json> count_unread_notifications(DbConn& conn, const Session& session) {
  if (auto st = refresh_notifications(conn, session.shopId, get_now_millis()); !st) return fail(st.error());
  auto n = conn.query_int("SELECT COUNT(*) FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"unread\" = 1",
                          {session.shopId});
  if (!n) return fail(n.error());
  return payload("countUnRead", n->value_or(0));
}

Result<Json> mark_notification_read(DbConn& conn, const Session& session, const Json& body) {
  const std::string notify_id = text_member(body, "notifyId");
  if (auto st = refresh_notifications(conn, session.shopId, get_now_millis()); !st) return fail(st.error());
  // The refresh above may have inserted the very row being marked. An id that matches no row of
  // this shop changes nothing and still replies {}.
  auto upd = conn.prepare("UPDATE \"LocalNotifies\" SET \"unread\" = 0 WHERE \"shopId\" = ?1 AND \"notifyId\" = ?2");
  if (!upd) return fail(upd.error());
  if (auto st = upd->bind(1, session.shopId).bind(2, notify_id).run(); !st) return fail(st.error());
  return Json::object();
}

Result<Json> mark_all_notifications_read(DbConn& conn, const Session& session) {
  // Reminders that are due but not yet stored are not covered, so a later refresh can raise the
  // count above the 0 replied here.
  auto upd = conn.prepare("UPDATE \"LocalNotifies\" SET \"unread\" = 0 WHERE \"shopId\" = ?1 AND \"unread\" = 1");
  if (!upd) return fail(upd.error());
  if (auto st = upd->bind(1, session.shopId).run(); !st) return fail(st.error());
  return payload("countUnRead", 0);
}

Result<Json> get_notify_setting(DbConn& conn, const Session&) {
  auto setting = read_notify_setting(conn);
  if (!setting) return fail(setting.error());
  return payload("setting", std::move(*setting));
}

Result<Json> put_notify_setting(DbConn& conn, const Session&, const Json& body) {
  // The whole object is written back, so it has to start from the stored switches; otherwise those
  // the body leaves out would lose their values.
  auto setting = read_notify_setting(conn);
  if (!setting) return fail(setting.error());
  merge_notify_setting(*setting, body);
  if (auto st = write_notify_setting(conn, *setting); !st) return fail(st.error());
  return Json::object();
}

Result<Json> upcoming_notifications(DbConn& conn, const Session& session) {
  std::int64_t now = get_now_millis();
  auto items = collect_reminders(conn, session.shopId, now, now + kNotifyLookBackMs);
  if (!items) return fail(items.error());
  Json list = Json::array();
  for (const auto& item : *items) {
    // The items are sorted by fire time, so the cut keeps the 60 soonest.
    if (list.size() >= kUpcomingLimit) break;
    list.push_back(upcoming_entry(item, session.shopId));
  }
  return payload("notifies", std::move(list));
}

}  // namespace mirel
