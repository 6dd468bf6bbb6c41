#pragma once
// In-app notifications: the switches, the refresh that turns reminders,
// delivery checks and queued stock warnings into rows of LocalNotifies, and
// the generator behind both the refresh and the preview of the coming week.
//
// Every operation takes the one connection; the caller holds the database
// lock for the whole call. Times are epoch milliseconds (UTC).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Type codes of LocalNotifies.type.
enum NotifyType : std::int64_t {
  NOTIFY_DELIVERY_CHECK = 11,
  NOTIFY_STOCK_WARNING = 13,
  NOTIFY_DEBT = 14,
  NOTIFY_RETURN_VISIT = 31,
  NOTIFY_EXPIRY = 32,
  NOTIFY_SELL_APPOINTMENT = 33,
  NOTIFY_REPAIR_APPOINTMENT = 34,
  NOTIFY_RENT_SCHEDULE = 35,
  NOTIFY_BIRTHDAY = 41,
};

// The 18 switch keys of the notification settings, in their stored order.
inline constexpr std::array<std::string_view, 18> kNotifySwitchKeys = {
    "buyerVisit",          "buyerMessage",          "qrOrderRequest",         "newOrderFromOtherEmployee",
    "orderAmountChangedByOtherEmployee", "newOnlineOrder", "remindOrderDelivering", "remindOrderWaiting",
    "remindWarningInventory", "remindPayBook",      "remindBirthday",         "remindTimeRent",
    "remindAppointmentRepair", "remindExpiryDate",  "remindAppointmentSell",  "remindReturn",
    "bankLog",             "failCreateEInvoice"};

// Reminder slots: (type, local hour), in the order they are generated.
inline constexpr std::array<std::pair<std::int64_t, int>, 9> DAILY_REMINDER_SLOTS = {{
    {31, 7}, {31, 13}, {32, 8}, {32, 14}, {33, 8}, {34, 8}, {35, 8}, {41, 8}, {14, 9}}};

// Hours after a delivering sale order's creation at which it is asked about.
inline constexpr std::array<std::int64_t, 7> DELIVERY_CHECK_HOURS = {3, 24, 72, 168, 240, 360, 480};

// A refresh looks back at most this far.
inline constexpr std::int64_t kNotifyLookBackMs = 604800LL * 1000;

// A notification before it is stored.
struct NotifyItem {
  std::string notifyId;
  std::string title;
  std::string body;
  std::optional<std::string> orderId;
  std::int64_t type = 0;
  std::int64_t fireAt = 0;  // epoch milliseconds
};

// The product values a stock warning carries.
struct NotifyProductValues {
  std::string productId;
  std::string classifyId;
  std::string groupId;
};

struct StockWarning {
  NotifyItem item;
  NotifyProductValues product;
};

// The switches: all 18 keys in order, defaults true, overridden by the stored
// boolean values; stored text that is not a JSON object is ignored.
Result<Json> read_notify_setting(DbConn& conn);
// On unless the key's value is exactly JSON false.
bool is_switch_on(const Json& setting, std::string_view key);
// Applies the boolean entries of `changes` whose keys are switch keys.
void merge_notify_setting(Json& setting, const Json& changes);
// Stores the whole switch object under LocalKV "notifySetting".
Status write_notify_setting(DbConn& conn, const Json& setting);

// Stores reminders and delivery checks due since the previous refresh (at most
// the last 7 days), moves the stamp "notifyCheckedAt" to `now_ms`, and turns
// the queued stock warnings into notifications.
Status refresh_notifications(DbConn& conn, const std::string& shop_id, std::int64_t now_ms);

// Reminders and delivery checks whose fire time lies in (since, until], for
// the switches that are on, sorted by fire time. Writes nothing.
Result<std::vector<NotifyItem>> collect_reminders(DbConn& conn, const std::string& shop_id, std::int64_t since_ms,
                                                  std::int64_t until_ms);

// The warning of a queued product, or none when the product is gone or its
// stock is back above its warning level.
Result<std::optional<StockWarning>> build_stock_warning(DbConn& conn, const std::string& shop_id,
                                                        const std::string& product_id, std::int64_t at_ms);

// INSERT OR IGNORE of one notification (unread); a known notifyId is kept
// as it is.
Status insert_notification(DbConn& conn, const std::string& shop_id, const NotifyItem& item,
                           const std::optional<NotifyProductValues>& product, bool delivered);

// Amounts and quantities in the bodies: text/number_text.hpp
// (grouped_amount_text, quantity_text_three_places).
// "YYYY-MM-DD" of a day number.
std::string format_day_number(std::int64_t day);

}  // namespace mirel
