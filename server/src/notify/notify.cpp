/*
 * Turns shop data into stored notifications. A refresh reads the time of the last check, collects
 * the reminders that fell due since then, stores them, moves the check time forward and finally
 * converts queued stock warnings. Reminder ids are built from type, day or order, and hour, so
 * reading a period twice gives the same ids and the insert can ignore the repeats; stock warnings
 * get a random id. Days are local days, while times are stored and compared as UTC texts. The
 * stored switches decide which types are produced.
 */
#include "notify/notify.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "base/json_text.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kHourMs = 3600LL * 1000;

std::string time_text(std::int64_t ms) {
  auto text = format_time_millis(ms);
  // A time that cannot be formatted becomes the epoch text, so callers have a string to bind in
  // any case.
  return text ? *text : std::string("1970-01-01T00:00:00.000Z");
}

// [dayStart, dayEnd) of a local day, as time texts.
std::pair<std::string, std::string> day_window(std::int64_t day) {
  // A local day starts before the UTC day of the same number: with an offset of seven hours, day 0
  // begins at 17:00Z on the eve of the epoch. The end is exclusive, so midnight belongs to one day
  // only.
  std::int64_t start = day * kDayMillis - kLocalOffsetMillis;
  return {time_text(start), time_text(start + kDayMillis)};
}

Result<std::int64_t> count_with(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params) {
  auto n = conn.query_int(sql, params);
  if (!n) return fail(n.error());
  // A query that yields no value counts as 0; only a database error is passed on.
  return n->value_or(0);
}

Result<std::int64_t> count_orders(DbConn& conn, const std::string& shop_id, std::int64_t kind, std::string_view column,
                                  const std::pair<std::string, std::string>& window) {
  std::string col = quote_identifier(column);
  // The column name has to be part of the SQL text because a parameter cannot stand for an
  // identifier, while the values are bound. The range test compares texts, which follows time
  // order because the format has a fixed width. A null time matches no day.
  std::string sql = fmt::format(
      "SELECT COUNT(*) FROM \"SellOrders\" WHERE \"shopId\" = ?1 AND \"kindOfOrder\" = ?2 AND \"statusOfOrder\" IN "
      "({}, {}) AND {} >= ?3 AND {} < ?4",
      2, 4, col, col);
  return count_with(conn, sql, {shop_id, kind, window.first, window.second});
}

struct DailyText {
  std::string title;
  std::string body;
};

// The title and body of a daily slot on day `day`, or none when its count is 0.
Result<std::optional<DailyText>> daily_notification(DbConn& conn, const std::string& shop_id, std::int64_t type,
                                                    std::int64_t day) {
  auto window = day_window(day);
  // The SQL given here must use ?1 for the shop, ?2 for the start and ?3 for the end of the day.
  // Because of fmt::runtime the body's placeholders are checked when it runs, not when it
  // compiles, so a second {} in the text would throw.
  auto single = [&](std::string_view sql, std::string title,
                    std::string_view body_format) -> Result<std::optional<DailyText>> {
    auto n = count_with(conn, sql, {shop_id, window.first, window.second});
    if (!n) return fail(n.error());
    if (*n <= 0) return std::optional<DailyText>();
    return std::optional<DailyText>(DailyText{std::move(title), fmt::format(fmt::runtime(body_format), *n)});
  };
  // The same steps for orders of one kind, counted by their appointment time within the day.
  auto order = [&](std::int64_t kind, std::string title, std::string_view body_format) -> Result<std::optional<DailyText>> {
    auto n = count_orders(conn, shop_id, kind, "appointmentTime", window);
    if (!n) return fail(n.error());
    if (*n <= 0) return std::optional<DailyText>();
    return std::optional<DailyText>(DailyText{std::move(title), fmt::format(fmt::runtime(body_format), *n)});
  };
  switch (type) {
    case NOTIFY_DEBT:
      // Contacts are counted, not debts: one who both owes and is owed money adds 1.
      return single(
          "SELECT COUNT(*) FROM \"Contacts\" WHERE \"shopId\" = ?1 AND \"active\" = 1 AND (\"debtFromSeller\" > 0 OR "
          "\"debtFromBuyer\" > 0) AND \"remindTimeDebt\" >= ?2 AND \"remindTimeDebt\" < ?3",
          "Thông báo nhắc nợ",
          "Có {} khoản nợ đến hẹn cần thu hoặc trả. Nhấn vào để nhắc nợ và thanh toán ngay");
    case NOTIFY_RETURN_VISIT:
      return single(
          "SELECT COUNT(*) FROM \"Contacts\" WHERE \"shopId\" = ?1 AND \"active\" = 1 AND \"remindTimeReturn\" >= ?2 "
          "AND \"remindTimeReturn\" < ?3",
          "Thông báo nhắc khách quay lại",
          "Có {} khách hàng đã được lên lịch nhắc hôm nay. Nhấn vào để xem chi tiết");
    case NOTIFY_EXPIRY:
      return single(
          "SELECT COUNT(*) FROM \"Products\" WHERE \"shopId\" = ?1 AND \"active\" = 1 AND \"expiryDate\" >= ?2 AND "
          "\"expiryDate\" < ?3",
          "Sản phẩm hết hạn sử dụng", "Có {} sản phẩm hết hạn sử dụng trong hôm nay. Nhấn vào để xem chi tiết");
    case NOTIFY_SELL_APPOINTMENT:
      return order(1, "Đến hẹn trả đơn bán hàng", "Bạn có {} đơn bán cần được trả cho khách trong hôm nay");
    case NOTIFY_REPAIR_APPOINTMENT:
      return order(2, "Đến hẹn trả đơn sửa chữa", "Bạn có {} đơn sửa chữa cần được trả cho khách trong hôm nay");
    case NOTIFY_RENT_SCHEDULE: {
      // The two counts are independent, so a rental that goes out and comes back on the same day
      // appears in both figures. Counts of 3 and 0 give the delivery text alone, 3 and 2 the
      // combined text.
      auto d = count_orders(conn, shop_id, 3, "deliveringTime", window);
      if (!d) return fail(d.error());
      auto a = count_orders(conn, shop_id, 3, "appointmentTime", window);
      if (!a) return fail(a.error());
      if (*d > 0 && *a > 0)
        return std::optional<DailyText>(DailyText{
            "Đến lịch giao - nhận đồ",
            fmt::format("Bạn có {} đơn cần giao đồ và {} đơn cần nhận đồ về trong hôm nay", *d, *a)});
      if (*d > 0)
        return std::optional<DailyText>(
            DailyText{"Đến lịch giao đồ", fmt::format("Bạn có {} đơn cần giao đồ cho khách trong hôm nay", *d)});
      if (*a > 0)
        return std::optional<DailyText>(
            DailyText{"Đến lịch nhận đồ về", fmt::format("Bạn có {} đơn cần nhận đồ về từ khách trong hôm nay", *a)});
      return std::optional<DailyText>();
    }
    case NOTIFY_BIRTHDAY: {
      const CivilDate date = civil_from_days(day);
      // Matches month and day numbers without a year, so the day window is not used. DISTINCT
      // counts a contact once even with several rows for that date.
      auto n = count_with(conn,
                          "SELECT COUNT(DISTINCT \"contactId\") FROM \"DayTrackers\" WHERE \"shopId\" = ?1 AND "
                          "\"month\" = ?2 AND \"day\" = ?3",
                          {shop_id, static_cast<std::int64_t>(date.month), static_cast<std::int64_t>(date.day)});
      if (!n) return fail(n.error());
      if (*n <= 0) return std::optional<DailyText>();
      return std::optional<DailyText>(DailyText{
          "Thông báo sinh nhật",
          fmt::format("Có {} khách hàng sinh nhật vào ngày hôm nay. Chủ shop đừng quên gửi lời chúc nhé!", *n)});
    }
    default:
      // Delivery checks and stock warnings have no daily text; they are built per order and per
      // product further down.
      return std::optional<DailyText>();
  }
}

std::string_view switch_of_type(std::int64_t type) {
  switch (type) {
    case NOTIFY_DELIVERY_CHECK: return "remindOrderDelivering";
    case NOTIFY_STOCK_WARNING: return "remindWarningInventory";
    case NOTIFY_DEBT: return "remindPayBook";
    case NOTIFY_RETURN_VISIT: return "remindReturn";
    case NOTIFY_EXPIRY: return "remindExpiryDate";
    case NOTIFY_SELL_APPOINTMENT: return "remindAppointmentSell";
    case NOTIFY_REPAIR_APPOINTMENT: return "remindAppointmentRepair";
    case NOTIFY_RENT_SCHEDULE: return "remindTimeRent";
    case NOTIFY_BIRTHDAY: return "remindBirthday";
  }
  // A type without a switch gets an empty key, and is_switch_on reports a key that the setting
  // lacks as on.
  return {};
}

Json default_notify_setting() {
  Json s = Json::object();
  // All switches start on, so a stored setting needs to hold only what differs.
  for (auto key : kNotifySwitchKeys) s[std::string(key)] = true;
  return s;
}

// The delivering sale orders' checks due in (since, until].
Status collect_delivery_checks(DbConn& conn, const std::string& shop_id, std::int64_t since_ms, std::int64_t until_ms,
                               std::vector<NotifyItem>& items) {
  // An empty optionOrderCode is treated like a missing one and gives way to orderCode. The LEFT
  // JOIN keeps orders whose contact row is gone; their customer name is then empty.
  auto stmt = conn.prepare(
      "SELECT o.\"orderId\", o.\"createdAt\", COALESCE(NULLIF(o.\"optionOrderCode\", ''), o.\"orderCode\"), "
      "o.\"netAmount\", ct.\"fullName\" FROM \"SellOrders\" o LEFT JOIN \"Contacts\" ct ON ct.\"contactId\" = "
      "o.\"contactId\" WHERE o.\"shopId\" = ?1 AND o.\"kindOfOrder\" = ?2 AND o.\"statusOfOrder\" = ?3");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, shop_id).bind(2, std::int64_t{1}).bind(3, std::int64_t{4});
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // The checks are timed from the creation time, so an order without a readable one can have
    // none.
    if (stmt->is_null(1)) continue;
    auto created = parse_time_text_millis(stmt->text_view(1));
    if (!created) continue;
    std::string order_id = stmt->is_null(0) ? std::string() : stmt->text(0);
    std::string code = stmt->is_null(2) ? std::string() : stmt->text(2);
    double net = stmt->is_null(3) ? 0.0 : stmt->real(3);
    std::string name = stmt->is_null(4) ? std::string() : stmt->text(4);
    // One order can give several items in a single call, one per hour mark that fell due; the mark
    // is part of the id, which keeps them apart.
    for (std::int64_t h : DELIVERY_CHECK_HOURS) {
      std::int64_t fire = *created + h * kHourMs;
      // The start is exclusive and the end inclusive. An order created at 10:00 with a mark of 2
      // hours fires at 12:00: a check covering 11:00 to 12:00 takes it, and the next one, starting
      // at 12:00, does not take it again.
      if (!(since_ms < fire && fire <= until_ms)) continue;
      NotifyItem item;
      item.notifyId = fmt::format("{}@{}@{}", static_cast<std::int64_t>(NOTIFY_DELIVERY_CHECK), order_id, h);
      item.title = "Xác nhận giao hàng";
      item.body = fmt::format("Bạn đã giao đơn {} - {} cho khách {} chưa? Nhấn để kiểm tra hoặc xác nhận đã giao.",
                              code, grouped_amount_text(net), name);
      item.orderId = order_id;
      item.type = NOTIFY_DELIVERY_CHECK;
      item.fireAt = fire;
      items.push_back(std::move(item));
    }
  }
  return {};
}

std::string properties_text(const Json& properties) {
  if (!properties.is_array() || properties.empty()) return {};
  std::string out = "(";
  bool first = true;
  for (const auto& p : properties) {
    if (!first) out += "-";
    first = false;
    if (!p.is_object()) continue;
    auto it = p.find("value");
    if (it == p.end()) continue;
    // Text goes in bare and other values as JSON, so the values "Red" and 42 give "(Red-42)".
    out += it->is_string() ? it->get<std::string>() : dump_json(*it);
  }
  out += ")";
  return out;
}

}  // namespace

std::string format_day_number(std::int64_t day) {
  const CivilDate date = civil_from_days(day);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}



Result<Json> read_notify_setting(DbConn& conn) {
  // Starting from the defaults means a missing or unparsable stored setting leaves reminders on
  // instead of failing; only a database error is returned.
  Json setting = default_notify_setting();
  auto stored = kv_get(conn, "notifySetting");
  if (!stored) return fail(stored.error());
  if (!*stored) return setting;
  auto parsed = parse_json_text(**stored);
  if (!parsed || !parsed->is_object()) return setting;
  merge_notify_setting(setting, *parsed);
  return setting;
}

bool is_switch_on(const Json& setting, std::string_view key) {
  if (!setting.is_object()) return true;
  auto it = setting.find(std::string(key));
  // Only a literal false turns a switch off. A missing key, null, 0 or the text "false" counts as
  // on.
  return it == setting.end() || !(it->is_boolean() && it->get<bool>() == false);
}

void merge_notify_setting(Json& setting, const Json& changes) {
  if (!changes.is_object()) return;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    // Unknown keys and values that are not booleans are dropped one by one, without rejecting the
    // rest: a 0 sent for a known key leaves its earlier value standing.
    if (!it.value().is_boolean()) continue;
    if (std::find(kNotifySwitchKeys.begin(), kNotifySwitchKeys.end(), it.key()) == kNotifySwitchKeys.end()) continue;
    setting[it.key()] = it.value();
  }
}

Status write_notify_setting(DbConn& conn, const Json& setting) {
  // Stores the value as given, without the filter of merge_notify_setting. The next read does
  // apply that filter, and switches left out here then read as on.
  return kv_set(conn, "notifySetting", dump_json(setting));
}

Result<std::vector<NotifyItem>> collect_reminders(DbConn& conn, const std::string& shop_id, std::int64_t since_ms,
                                                  std::int64_t until_ms) {
  auto setting = read_notify_setting(conn);
  if (!setting) return fail(setting.error());
  std::vector<NotifyItem> items;
  // Both end days are visited because a period can cross midnight. From 22:00 on one day to 09:00
  // on the next, the 8 o'clock slot of the first day fails the time test below and that of the
  // second passes.
  std::int64_t first_day = local_day_of_millis(since_ms);
  std::int64_t last_day = local_day_of_millis(until_ms);
  for (std::int64_t day = first_day; day <= last_day; ++day) {
    for (const auto& [type, hour] : DAILY_REMINDER_SLOTS) {
      if (!is_switch_on(*setting, switch_of_type(type))) continue;
      // Slot hours are local and 7 hours ahead of UTC, so hour 8 fires at 01:00Z, and an hour
      // below 7 falls on the previous UTC day. This 7 has to agree with kLocalOffsetMillis, or a
      // slot would fire on one day and count another.
      std::int64_t fire = day * kDayMillis + (hour - 7) * kHourMs;
      if (!(since_ms < fire && fire <= until_ms)) continue;
      // Runs only for slots that are due, which spares the count queries for the others. The
      // figure reflects the data at the time of this call, not at the slot's hour.
      auto text = daily_notification(conn, shop_id, type, day);
      if (!text) return fail(text.error());
      if (!*text) continue;
      NotifyItem item;
      // Type, local day and hour identify a slot, so the id must stay free of anything that varies
      // between runs, such as the count.
      item.notifyId = fmt::format("{}@{}@{}", type, format_day_number(day), hour);
      item.title = std::move((*text)->title);
      item.body = std::move((*text)->body);
      item.type = type;
      item.fireAt = fire;
      items.push_back(std::move(item));
    }
  }
  if (is_switch_on(*setting, "remindOrderDelivering")) {
    if (auto st = collect_delivery_checks(conn, shop_id, since_ms, until_ms, items); !st) return fail(st.error());
  }
  // A stable sort keeps slot order for reminders that fire at the same moment, with delivery
  // checks after them.
  std::stable_sort(items.begin(), items.end(),
                   [](const NotifyItem& a, const NotifyItem& b) { return a.fireAt < b.fireAt; });
  return items;
}

Result<std::optional<StockWarning>> build_stock_warning(DbConn& conn, const std::string& shop_id,
                                                        const std::string& product_id, std::int64_t at_ms) {
  // Filtering by shop as well means a product of another shop is treated as not found, which gives
  // no warning and no error.
  auto found = select_first_row(conn, "Products",
                                {StoreFilter::Eq("productId", Json(product_id)), StoreFilter::Eq("shopId", Json(shop_id))});
  if (!found) return fail(found.error());
  if (!*found) return std::optional<StockWarning>();
  const Json& product = **found;
  double stock = number_field_numbers_only(product, "noInventory");
  double level = number_field_numbers_only(product, "valueWarningInventory");
  // Reaching the level already warns: with a level of 5, a stock of 5 gives a warning and a stock
  // of 6 does not.
  if (stock > level) return std::optional<StockWarning>();
  double not_for_sale = number_field_numbers_only(product, "noStoreNotSale");
  // The title depends on what can still be sold. With 3 in stock, 3 not for sale gives the
  // sold-out title and 1 not for sale the running-low one.
  std::string title = not_for_sale >= stock ? "Hết hàng để bán" : "Sắp hết hàng";
  std::string props;
  if (auto it = product.find("properties"); it != product.end()) props = properties_text(*it);
  std::string unit = text_member(product, "unit");
  if (unit.empty()) unit = "sản phẩm";
  std::string name = text_member(product, "productName");

  StockWarning w;
  // The random part makes each warning a row of its own, so a product can be reported again later;
  // it also means the id cannot stop a repeat.
  w.item.notifyId = fmt::format("{}@{}@{}", static_cast<std::int64_t>(NOTIFY_STOCK_WARNING), product_id, generate_uuid());
  w.item.title = std::move(title);
  w.item.body = fmt::format("{}{} còn {} {}, chủ shop hãy nhập thêm sản phẩm", name, props,
                            quantity_text_three_places(stock), unit);
  w.item.type = NOTIFY_STOCK_WARNING;
  w.item.fireAt = at_ms;
  w.product.productId = text_member(product, "productId");
  w.product.classifyId = text_member(product, "classifyId");
  w.product.groupId = text_member(product, "groupId");
  return std::optional<StockWarning>(std::move(w));
}

Status insert_notification(DbConn& conn, const std::string& shop_id, const NotifyItem& item,
                           const std::optional<NotifyProductValues>& product, bool delivered) {
  // OR IGNORE turns a clash with an existing unique value into success with no row written, so
  // callers cannot tell a repeat from a new notification.
  auto stmt = conn.prepare(
      "INSERT OR IGNORE INTO \"LocalNotifies\" (\"notifyId\", \"shopId\", \"type\", \"title\", \"body\", \"orderId\", "
      "\"productId\", \"classifyId\", \"groupId\", \"unread\", \"delivered\", \"createdAt\") VALUES (?1, ?2, ?3, ?4, "
      "?5, ?6, ?7, ?8, ?9, 1, ?10, ?11)");
  if (!stmt) return fail(stmt.error());
  stmt->bind(1, item.notifyId).bind(2, shop_id).bind(3, item.type).bind(4, item.title).bind(5, item.body);
  if (item.orderId) stmt->bind(6, *item.orderId);
  else stmt->bind(6, nullptr);
  if (product) {
    stmt->bind(7, product->productId).bind(8, product->classifyId).bind(9, product->groupId);
  } else {
    stmt->bind(7, nullptr).bind(8, nullptr).bind(9, nullptr);
  }
  // `createdAt` receives the time the notification was due, not the time of the insert, so
  // reminders collected late still carry their proper hour.
  stmt->bind(10, std::int64_t{delivered ? 1 : 0}).bind(11, time_text(item.fireAt));
  return stmt->run();
}

namespace {

struct QueuedWarning {
  std::string productId;
  std::string at;
};

Result<std::vector<QueuedWarning>> read_warning_queue(DbConn& conn) {
  // Several queued rows of one product become one warning at its latest time; MAX over these texts
  // finds it because they sort like times.
  auto stmt = conn.prepare(
      "SELECT \"productId\", MAX(\"at\") FROM \"LocalInventoryWarnings\" GROUP BY \"productId\"");
  if (!stmt) return fail(stmt.error());
  std::vector<QueuedWarning> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // SQLite columns can hold values of another type than declared, so both are checked before
    // being read as text. One bad row fails the whole read, and the queue then stays as it was.
    if (stmt->column_type(0) != SQLITE_TEXT || stmt->column_type(1) != SQLITE_TEXT)
      return fail(ApiError::db(DbError{SQLITE_MISMATCH, "LocalInventoryWarnings: a queued row is not text"}));
    rows.push_back({stmt->text(0), stmt->text(1)});
  }
  return rows;
}

// Turns the queued stock warnings into notifications. The queue is emptied in
// the same savepoint as the warnings are stored, so a failure keeps every
// queued row for the next refresh.
Status store_stock_warnings(DbConn& conn, const std::string& shop_id, std::int64_t now_ms) {
  return with_savepoint(conn, "notify_warnings", [&]() -> Status {
    auto queue = read_warning_queue(conn);
    if (!queue) return fail(queue.error());
    if (queue->empty()) return {};
    auto setting = read_notify_setting(conn);
    if (!setting) return fail(setting.error());
    // With the switch off the queue is still emptied below, so turning it on later does not bring
    // up old warnings.
    if (is_switch_on(*setting, "remindWarningInventory")) {
      for (const auto& q : *queue) {
        // An unreadable queue time falls back to the current time, so the warning is not lost.
        std::int64_t at = parse_time_text_millis(q.at).value_or(now_ms);
        auto warning = build_stock_warning(conn, shop_id, q.productId, at);
        if (!warning) return fail(warning.error());
        // The product may be gone or restocked since it was queued; its row is then dropped
        // without a notification.
        if (!*warning) continue;
        if (auto st = insert_notification(conn, shop_id, (*warning)->item, (*warning)->product, false); !st) return st;
      }
    }
    return conn.exec("DELETE FROM \"LocalInventoryWarnings\"");
  });
}

}  // namespace

Status refresh_notifications(DbConn& conn, const std::string& shop_id, std::int64_t now_ms) {
  auto stamp = kv_get(conn, "notifyCheckedAt");
  if (!stamp) return fail(stamp.error());
  // Without a readable earlier stamp there is no period to look back on, so the first refresh
  // collects no reminders and just sets the stamp.
  if (*stamp) {
    if (auto checked = parse_time_text_millis(**stamp)) {
      // After a long pause only the look-back span is covered; reminders older than that are not
      // made up. A stamp later than now matches nothing, and the write below sets it back to now.
      std::int64_t since = std::max(*checked, now_ms - kNotifyLookBackMs);
      auto items = collect_reminders(conn, shop_id, since, now_ms);
      if (!items) return fail(items.error());
      for (const auto& item : *items)
        if (auto st = insert_notification(conn, shop_id, item, std::nullopt, true); !st) return st;
    }
  }
  // Written only after the reminders are stored: if an insert fails, the old stamp stays and the
  // next refresh covers the same period again. Using the same now_ms as the end of the period
  // leaves neither gap nor overlap.
  if (auto st = kv_set(conn, "notifyCheckedAt", time_text(now_ms)); !st) return st;
  return store_stock_warnings(conn, shop_id, now_ms);
}

}  // namespace mirel
