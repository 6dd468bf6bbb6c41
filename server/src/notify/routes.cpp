#include "notify/routes.hpp"

#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "notify/notify.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kListPageSize = 20;
constexpr std::size_t kUpcomingLimit = 60;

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

Response pending_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto db = lock_database(*state);
  if (auto st = refresh_notifications(*db, session->shopId, get_now_millis()); !st) return error_response(st.error());
  Json list = Json::array();
  auto read = read_notify_rows(*db,
                               std::string("SELECT ") + kNotifyColumns +
                                   " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"delivered\" = 0 ORDER BY "
                                   "\"createdAt\"",
                               {session->shopId}, list);
  if (!read) return error_response(read.error());
  auto upd = db->prepare("UPDATE \"LocalNotifies\" SET \"delivered\" = 1 WHERE \"shopId\" = ?1 AND \"delivered\" = 0");
  if (!upd) return error_response(upd.error());
  if (auto st = upd->bind(1, session->shopId).run(); !st) return error_response(st.error());
  return ok_response(payload("notifies", std::move(list)));
}

// A page of 20 rows older than the cursor, newest first. Rows sharing the
// page's last createdAt are all included (the page may then hold more than
// 20), so the next page, asked with that createdAt as its cursor, loses none.
Response list_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto query = read_query(req);
  if (!query) return std::move(query.error());
  auto db = lock_database(*state);
  std::int64_t now = get_now_millis();
  if (auto st = refresh_notifications(*db, session->shopId, now); !st) return error_response(st.error());

  std::optional<std::string> cursor;
  if (const std::string* c = query->get("createdAt")) cursor = normalize_time_value(Json(*c));
  if (!cursor) cursor = format_time_millis(now + 1000).value_or("9999-12-31T23:59:59.999Z");

  Json list = Json::array();
  auto page = read_notify_rows(*db,
                               std::string("SELECT ") + kNotifyColumns +
                                   " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"createdAt\" < ?2 ORDER BY "
                                   "\"createdAt\" DESC, \"notifyId\" DESC LIMIT ?3",
                               {session->shopId, *cursor, kListPageSize}, list);
  if (!page) return error_response(page.error());
  if (static_cast<std::int64_t>(list.size()) == kListPageSize) {
    const Json& last = list.back();
    auto ties = read_notify_rows(*db,
                                 std::string("SELECT ") + kNotifyColumns +
                                     " FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"createdAt\" = ?2 AND "
                                     "\"notifyId\" < ?3 ORDER BY \"notifyId\" DESC",
                                 {session->shopId, last["createdAt"].get<std::string>(),
                                  last["notifyId"].get<std::string>()},
                                 list);
    if (!ties) return error_response(ties.error());
  }
  return ok_response(payload("notifies", std::move(list)));
}

Response count_unread_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto db = lock_database(*state);
  if (auto st = refresh_notifications(*db, session->shopId, get_now_millis()); !st) return error_response(st.error());
  auto n = db->query_int("SELECT COUNT(*) FROM \"LocalNotifies\" WHERE \"shopId\" = ?1 AND \"unread\" = 1",
                         {session->shopId});
  if (!n) return error_response(n.error());
  return ok_response(payload("countUnRead", n->value_or(0)));
}

Response read_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_json_body(req);
  if (!body) return std::move(body.error());
  std::string notify_id;
  if (body->is_object()) {
    auto it = body->find("notifyId");
    if (it != body->end() && it->is_string()) notify_id = it->get<std::string>();
  }
  {
    auto db = lock_database(*state);
    if (auto st = refresh_notifications(*db, session->shopId, get_now_millis()); !st)
      return error_response(st.error());
  }
  auto db = lock_database(*state);
  auto upd = db->prepare("UPDATE \"LocalNotifies\" SET \"unread\" = 0 WHERE \"shopId\" = ?1 AND \"notifyId\" = ?2");
  if (!upd) return error_response(upd.error());
  if (auto st = upd->bind(1, session->shopId).bind(2, notify_id).run(); !st) return error_response(st.error());
  return ok_response(Json::object());
}

Response mark_all_read_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto db = lock_database(*state);
  auto upd = db->prepare("UPDATE \"LocalNotifies\" SET \"unread\" = 0 WHERE \"shopId\" = ?1 AND \"unread\" = 1");
  if (!upd) return error_response(upd.error());
  if (auto st = upd->bind(1, session->shopId).run(); !st) return error_response(st.error());
  return ok_response(payload("countUnRead", 0));
}

Response get_setting_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto db = lock_database(*state);
  auto setting = read_notify_setting(*db);
  if (!setting) return error_response(setting.error());
  return ok_response(payload("setting", std::move(*setting)));
}

Response put_setting_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_json_body(req);
  if (!body) return std::move(body.error());
  auto db = lock_database(*state);
  auto setting = read_notify_setting(*db);
  if (!setting) return error_response(setting.error());
  merge_notify_setting(*setting, *body);
  if (auto st = write_notify_setting(*db, *setting); !st) return error_response(st.error());
  return ok_response(Json::object());
}

Response upcoming_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto db = lock_database(*state);
  std::int64_t now = get_now_millis();
  auto items = collect_reminders(*db, session->shopId, now, now + kNotifyLookBackMs);
  if (!items) return error_response(items.error());
  Json list = Json::array();
  for (const auto& item : *items) {
    if (list.size() >= kUpcomingLimit) break;
    std::string at = format_time_millis(item.fireAt).value_or("");
    Json o = Json::object();
    o["notifyId"] = item.notifyId;
    o["shopId"] = session->shopId;
    o["type"] = item.type;
    o["title"] = item.title;
    o["body"] = item.body;
    o["unread"] = true;
    o["createdAt"] = at;
    o["fireAt"] = at;
    if (item.orderId) {
      Json d = Json::object();
      d["orderId"] = *item.orderId;
      o["data"] = std::move(d);
    } else {
      o["data"] = nullptr;
    }
    list.push_back(std::move(o));
  }
  return ok_response(payload("notifies", std::move(list)));
}

}  // namespace

RouteGroup notify_routes() {
  RouteGroup g;
  g.get("/notify/notify/pending", pending_handler);
  g.get("/notify/notify/list", list_handler);
  g.get("/notify/notify/countUnRead", count_unread_handler);
  g.put("/notify/notify/read", read_handler);
  g.put("/notify/notify/markAllRead", mark_all_read_handler);
  g.get("/notify/notify/setting", get_setting_handler);
  g.put("/notify/notify/setting", put_setting_handler);
  g.get("/notify/notify/upcoming", upcoming_handler);
  return g;
}

}  // namespace mirel
