// Notifications through the real server: switches, lists and paging, the
// reminders a refresh makes at the local day slots, delivery checks and
// stock warnings. The server's clock is fixed per run (MIREL_TEST_NOW_MS);
// a test moves it by restarting the server on the same data.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <vector>

#include "notify/notify.hpp"
#include "shop_fixture.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/time.hpp"

namespace mirel::test {
namespace {

// A text that does not parse fails the test but still yields 0, the epoch, because ASSERT cannot
// be used in a function that returns a value. The tests write their times in UTC, so 01:00Z stands
// for 08:00 on the local clock.
std::int64_t at(const char* text) {
  auto ms = parse_time_text_millis(text);
  EXPECT_TRUE(ms) << text;
  return ms.value_or(0);
}

// The clock is handed over as decimal milliseconds in the environment, so it stands still while a
// server runs: two requests without a restart in between see the same time.
ServerOptions clock_at(const char* text) {
  ServerOptions o;
  o.env["MIREL_TEST_NOW_MS"] = std::to_string(at(text));
  return o;
}

// Keeps the order of the answer, so comparing the result with a vector checks the sorting as well
// as the content. A row without an id becomes an empty text and shows up as a mismatch instead of
// being dropped.
std::vector<std::string> ids_of(const TJson& notifies) {
  std::vector<std::string> out;
  for (const auto& n : notifies) out.push_back(n.value("notifyId", ""));
  return out;
}

// Rows are written straight into the server's database, and the outcome is read mostly through the
// routes. Each helper opens its own connection and lets go of it on return, so none is held while
// a request runs.
struct NotifyFixture {
  ShopFixture fx;
  explicit NotifyFixture(const char* now) : fx(clock_at(now)) {}

  // Gives back the row that insert_row returned, or a null Json after a failure that is already
  // recorded. The test goes on after such a failure, so later mismatches may only follow from it.
  Json insert(const char* table, Json record) {
    DbConn db = open_server_db(*fx.server);
    auto row = insert_row(db, table, record);
    EXPECT_TRUE(row) << (row ? "" : row.error().text());
    return row ? *row : Json();
  }
  // Exactly one row must match, so a mistyped product id fails here and not later as a missing
  // warning. The ASSERT leaves only this helper; the calling test carries on. In the stock tests
  // these updates are what fills the queue of warnings.
  void set_stock(const std::string& product_id, double stock) {
    DbConn db = open_server_db(*fx.server);
    auto n = update_rows(db, "Products", {{"noInventory", stock}}, {StoreFilter::Eq("productId", product_id)});
    ASSERT_TRUE(n && *n == 1);
  }
  // Reads the table directly because a request for the pending notifications consumes the queue it
  // would be counting. A query that gives no number becomes -1, which equals no real count.
  std::int64_t queued_warnings() {
    DbConn db = open_server_db(*fx.server);
    return db.query_int("SELECT COUNT(*) FROM \"LocalInventoryWarnings\"").value().value_or(-1);
  }
  // More than a read: the tests rely on this request to run the refresh, so calling it after a
  // restart makes the reminders that have come due. An answer without the count gives -1 and a
  // recorded failure.
  std::int64_t count_unread() {
    TJson r = fx.get("/notify/notify/countUnRead");
    EXPECT_TRUE(r.contains("countUnRead")) << r.dump();
    return r.value("countUnRead", -1);
  }
  const std::string& shop() const { return fx.session.shopId; }
};

TEST(NotifyRoutes, SessionComesFirst) {
  ShopFixture fx;
  const TJson not_auth = {{"error", "not auth"}};
  for (const char* path : {"/notify/notify/list", "/notify/notify/pending", "/notify/notify/countUnRead",
                           "/notify/notify/setting", "/notify/notify/upcoming"})
    EXPECT_EQ(fx.server->get(path), not_auth) << path;
  auto c = fx.server->client();
  // The body is broken JSON, yet the answer is about the session: without a token the request must
  // be turned away before its body is parsed. With a token, the same broken body gets status 400
  // below.
  auto r = c.Put("/notify/notify/read", fx.server->headers(), "{oops", "text/plain");
  ASSERT_TRUE(r);
  EXPECT_EQ(TJson::parse(r->body), not_auth);
  r = c.Put("/notify/notify/setting", fx.server->headers(fx.token()), "{oops", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
}

TEST(NotifyRoutes, Switches) {
  ShopFixture fx;
  TJson got = fx.get("/notify/notify/setting");
  ASSERT_EQ(got["error"], nullptr) << got.dump();
  // Collected into a vector and not a set, so the names must agree with kNotifySwitchKeys in order
  // and number too. Each switch starts as on.
  std::vector<std::string> keys;
  for (auto& [k, v] : got["setting"].items()) {
    keys.push_back(k);
    EXPECT_EQ(v, true) << k;
  }
  EXPECT_EQ(keys, std::vector<std::string>(kNotifySwitchKeys.begin(), kNotifySwitchKeys.end()));

  // Three kinds of member in one body: a known switch with a boolean, an unknown name, and a known
  // switch with a text. Only the first takes effect: afterwards remindReturn is off, bankLog is
  // still on, and the size of 18 shows that notASwitch was not added.
  EXPECT_EQ(fx.put("/notify/notify/setting", {{"remindReturn", false}, {"notASwitch", true}, {"bankLog", "no"}}),
            TJson::parse(R"({"error":null})"));
  TJson after = fx.get("/notify/notify/setting")["setting"];
  for (auto& [k, v] : after.items()) EXPECT_EQ(v, k != "remindReturn") << k;
  EXPECT_EQ(after.size(), 18u);
  // A body that is not an object stores the current switches unchanged.
  EXPECT_EQ(fx.put("/notify/notify/setting", TJson::array({1})), TJson::parse(R"({"error":null})"));
  EXPECT_EQ(fx.get("/notify/notify/setting")["setting"], after);

  // Stored values that are not booleans count as on; stored text that is not
  // an object gives the defaults.
  {
    // Writing through kv_set goes round the route, so this checks how stored text is read and not
    // what the route accepts. The braces end the connection before the next request.
    DbConn db = open_server_db(*fx.server);
    ASSERT_TRUE(kv_set(db, "notifySetting", R"({"remindReturn":"no","remindBirthday":false,"x":1})"));
  }
  after = fx.get("/notify/notify/setting")["setting"];
  EXPECT_EQ(after["remindReturn"], true);
  EXPECT_EQ(after["remindBirthday"], false);
  {
    DbConn db = open_server_db(*fx.server);
    ASSERT_TRUE(kv_set(db, "notifySetting", "[false]"));
  }
  // The previous stored text had this switch off, so finding it on shows that the defaults were
  // used and nothing was left over from the earlier value.
  EXPECT_EQ(fx.get("/notify/notify/setting")["setting"]["remindBirthday"], true);
}

// The local day 2024-05-01 (UTC+7) runs from 2024-04-30T17:00Z to 2024-05-01T17:00Z.
TEST(NotifyReminders, RefreshMakesEachSlotOnceAtItsLocalHour) {
  NotifyFixture n("2024-04-30T23:50:00.000Z");  // 06:50 local
  // A new installation: the first refresh only sets the stamp.
  EXPECT_EQ(n.count_unread(), 0);

  const std::string shop = n.shop();
  // 03:00Z is 10:00 local, but the reminder belongs to the day and not to that hour: it is made at
  // the 7:00 slot.
  n.insert("Contacts", {{"contactId", "c1"}, {"shopId", shop}, {"fullName", "An"},
                        {"remindTimeReturn", "2024-05-01T03:00:00.000Z"}});
  // Due on the same local day, but at the 9:00 slot. The last clock of this test is 08:00, so this
  // contact must add nothing to the counts.
  n.insert("Contacts", {{"contactId", "c2"}, {"shopId", shop}, {"debtFromBuyer", 100},
                        {"remindTimeDebt", "2024-05-01T05:00:00.000Z"}});
  // Differs from c1 in being inactive. The body checked at the end speaks of 1 customer, so this
  // one must not be counted.
  n.insert("Contacts", {{"contactId", "c3"}, {"shopId", shop}, {"active", false},
                        {"remindTimeReturn", "2024-05-01T03:00:00.000Z"}});
  // 18:00Z on April 30 is 01:00 local on May 1. Comparing UTC dates would put this expiry on the
  // day before and lose the reminder.
  n.insert("Products", {{"productId", "p1"}, {"shopId", shop}, {"expiryDate", "2024-04-30T18:00:00.000Z"}});
  n.insert("SellOrders", {{"orderId", "o1"}, {"shopId", shop}, {"kindOfOrder", 1}, {"statusOfOrder", 2},
                          {"appointmentTime", "2024-05-01T10:00:00.000Z"}});
  // Same kind and time as o1, with only the status different. The body below counts 1 order, so
  // the status decides which of the two is included.
  n.insert("SellOrders", {{"orderId", "o2"}, {"shopId", shop}, {"kindOfOrder", 1}, {"statusOfOrder", 3},
                          {"appointmentTime", "2024-05-01T10:00:00.000Z"}});
  n.insert("SellOrders", {{"orderId", "o3"}, {"shopId", shop}, {"kindOfOrder", 3}, {"statusOfOrder", 4},
                          {"deliveringTime", "2024-05-01T02:00:00.000Z"}});
  n.insert("DayTrackers", {{"contactId", "c1"}, {"shopId", shop}, {"month", 5}, {"day", 1}});
  // The day tracker above falls on this very local day, so with the switch on there could be a
  // birthday reminder too. Switching it off keeps it out of the totals.
  ASSERT_EQ(n.fx.put("/notify/notify/setting", {{"remindBirthday", false}})["error"], nullptr);

  // 07:59: the 7:00 return-visit reminder only.
  n.fx.restart(clock_at("2024-05-01T00:59:00.000Z"));
  EXPECT_EQ(n.count_unread(), 1);
  // 08:00: the 8:00 reminders; the 9:00 debt reminder is not due yet.
  n.fx.restart(clock_at("2024-05-01T01:00:00.000Z"));
  // The four are the return visit from 7:00 plus the expiry, the sell order and the delivery at
  // 8:00.
  EXPECT_EQ(n.count_unread(), 4);
  EXPECT_EQ(n.count_unread(), 4);  // a refresh right after makes nothing new

  TJson list = n.fx.get("/notify/notify/list")["notifies"];
  ASSERT_EQ(list.size(), 4u) << list.dump();
  // An id is made of the type, the local day and the slot hour, so one slot has one id however
  // often the refresh runs. The newest slot comes first; the three of 8:00 share their time and
  // follow in descending order of id.
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"35@2024-05-01@8", "33@2024-05-01@8", "32@2024-05-01@8",
                                                    "31@2024-05-01@7"}));
  const TJson expected_first = {{"notifyId", "35@2024-05-01@8"},
                                {"shopId", shop},
                                {"type", 35},
                                {"title", "Đến lịch giao đồ"},
                                {"body", "Bạn có 1 đơn cần giao đồ cho khách trong hôm nay"},
                                {"unread", true},
                                {"createdAt", "2024-05-01T01:00:00.000Z"},
                                {"data", nullptr}};
  EXPECT_EQ(list[0], expected_first);
  EXPECT_EQ(list[1]["body"], "Bạn có 1 đơn bán cần được trả cho khách trong hôm nay");
  EXPECT_EQ(list[2]["title"], "Sản phẩm hết hạn sử dụng");
  EXPECT_EQ(list[3]["body"], "Có 1 khách hàng đã được lên lịch nhắc hôm nay. Nhấn vào để xem chi tiết");
  // The time of the slot, 7:00 local, and not of the refresh that made it, which ran at 07:59.
  EXPECT_EQ(list[3]["createdAt"], "2024-05-01T00:00:00.000Z");
  // Reminders are stored as delivered: pending hands out none of them.
  EXPECT_EQ(n.fx.get("/notify/notify/pending")["notifies"], TJson::array());
}

TEST(NotifyReminders, AfterALongPauseOnlyTheLastSevenDaysCount) {
  NotifyFixture n("2024-05-01T01:00:00.000Z");
  // This call sets the stamp. Without it, the request after the pause would be the first refresh,
  // which makes no reminders at all.
  EXPECT_EQ(n.count_unread(), 0);
  n.insert("Contacts", {{"contactId", "old"}, {"shopId", n.shop()}, {"remindTimeReturn", "2024-05-03T03:00:00.000Z"}});
  n.insert("Contacts", {{"contactId", "new"}, {"shopId", n.shop()}, {"remindTimeReturn", "2024-05-09T03:00:00.000Z"}});
  n.fx.restart(clock_at("2024-05-11T01:00:00.000Z"));  // ten days later
  TJson list = n.fx.get("/notify/notify/list")["notifies"];
  // Seven days back from May 11 01:00Z is May 4 01:00Z. The slots of May 3 lie before that and are
  // dropped for good; both slots of May 9, at 7:00 and 13:00 local, are made late.
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"31@2024-05-09@13", "31@2024-05-09@7"}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["createdAt"], "2024-05-09T06:00:00.000Z");
  EXPECT_EQ(list[1]["createdAt"], "2024-05-09T00:00:00.000Z");
}

TEST(NotifyReminders, DeliveryChecksAndUpcoming) {
  NotifyFixture n("2024-05-01T09:00:00.000Z");
  // Sets the stamp an hour before the order is created, so its checks all fall after the stamp.
  EXPECT_EQ(n.count_unread(), 0);
  n.insert("Contacts", {{"contactId", "c1"}, {"shopId", n.shop()}, {"fullName", "An"}});
  n.insert("SellOrders", {{"orderId", "o1"}, {"shopId", n.shop()}, {"contactId", "c1"}, {"kindOfOrder", 1},
                          {"statusOfOrder", 4}, {"orderCode", "DH001"}, {"optionOrderCode", ""},
                          {"netAmount", 1234.5}, {"createdAt", "2024-05-01T10:00:00.250Z"}});
  n.fx.restart(clock_at("2024-05-03T10:00:00.250Z"));  // 48 hours after the order

  TJson list = n.fx.get("/notify/notify/list")["notifies"];
  // The last part of the id is the number of hours after the order's creation. At 48 hours the
  // checks of 3 and 24 hours are due, those of 72 and 168 are not. Counting starts from
  // 10:00:00.250Z, so the 3 hour check carries 13:00:00.250Z, milliseconds included.
  EXPECT_EQ(ids_of(list), (std::vector<std::string>{"11@o1@24", "11@o1@3"}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["createdAt"], "2024-05-01T13:00:00.250Z");
  EXPECT_EQ(list[1]["title"], "Xác nhận giao hàng");
  EXPECT_EQ(list[1]["body"],
            "Bạn đã giao đơn DH001 - 1,234.5 cho khách An chưa? Nhấn để kiểm tra hoặc xác nhận đã giao.");
  EXPECT_EQ(list[1]["data"], TJson::parse(R"({"orderId":"o1"})"));

  // The coming week: the 72 and 168 hour checks, nothing stored.
  TJson upcoming = n.fx.get("/notify/notify/upcoming")["notifies"];
  // The week ends on May 10 at 10:00:00.250Z. The 168 hour check falls on May 8, inside it.
  ASSERT_EQ(upcoming.size(), 2u) << upcoming.dump();
  EXPECT_EQ(upcoming[0]["notifyId"], "11@o1@72");
  EXPECT_EQ(upcoming[0]["fireAt"], "2024-05-04T10:00:00.250Z");
  EXPECT_EQ(upcoming[0]["createdAt"], upcoming[0]["fireAt"]);
  EXPECT_EQ(upcoming[1]["notifyId"], "11@o1@168");
  EXPECT_EQ(n.count_unread(), 2);

  // At most 60, the earliest first.
  for (int i = 0; i < 20; ++i)
    n.insert("SellOrders", {{"orderId", "m" + std::to_string(i)}, {"shopId", n.shop()}, {"kindOfOrder", 1},
                            {"statusOfOrder", 4}, {"createdAt", "2024-05-03T09:00:00.000Z"}});
  n.insert("Contacts", {{"contactId", "c2"}, {"shopId", n.shop()}, {"remindTimeReturn", "2024-05-05T03:00:00.000Z"}});
  upcoming = n.fx.get("/notify/notify/upcoming")["notifies"];
  // Twenty orders with four checks each, two checks left of o1 and two slots of c2 make 84
  // candidates. By time come 20 checks at 3 hours, 20 at 24, one of o1, then c2's two slots, so
  // the limit of 60 cuts into the 72 hour checks.
  ASSERT_EQ(upcoming.size(), 60u);
  // Comparing as text is enough here: these times share one fixed-width UTC form, so their text
  // order is their time order.
  for (std::size_t i = 1; i < upcoming.size(); ++i)
    EXPECT_LE(upcoming[i - 1]["fireAt"].get<std::string>(), upcoming[i]["fireAt"].get<std::string>());
  // The return visit ranks 42nd at the earliest, so it is kept only if the kinds are merged by
  // time before the limit is applied.
  bool has_return_visit = false;
  for (const auto& u : upcoming) has_return_visit |= u["type"] == 31;
  EXPECT_TRUE(has_return_visit);

  // Switches gate the preview as they gate the refresh.
  TJson all_off = TJson::object();
  for (auto key : kNotifySwitchKeys) all_off[std::string(key)] = false;
  ASSERT_EQ(n.fx.put("/notify/notify/setting", all_off)["error"], nullptr);
  EXPECT_EQ(n.fx.get("/notify/notify/upcoming")["notifies"], TJson::array());
}

TEST(NotifyStockWarnings, QueuedWarningsAreHandedOutOnce) {
  NotifyFixture n("2024-05-01T01:00:00.000Z");
  const std::string shop = n.shop();
  n.insert("Products", {{"productId", "p1"}, {"shopId", shop}, {"productName", "Áo"}, {"unit", "cái"},
                        {"enableInventory", true}, {"noInventory", 10}, {"valueWarningInventory", 5},
                        {"classifyId", "k1"}, {"groupId", "g1"},
                        {"properties", {{{"key", "màu"}, {"value", "Đỏ"}}, {{"key", "size"}, {"value", "XL"}}}}});
  // Already below its warning level when inserted, yet the first pending answer holds p1 alone:
  // only a later change of stock puts a product in the queue.
  n.insert("Products", {{"productId", "p2"}, {"shopId", shop}, {"productName", "Bàn"}, {"enableInventory", true},
                        {"noInventory", 2}, {"valueWarningInventory", 5}});

  n.set_stock("p1", 3);
  TJson pending = n.fx.get("/notify/notify/pending")["notifies"];
  ASSERT_EQ(pending.size(), 1u) << pending.dump();
  EXPECT_EQ(pending[0]["type"], 13);
  EXPECT_EQ(pending[0]["title"], "Sắp hết hàng");
  // The property values are joined by a dash inside the brackets, and the product's own unit
  // follows the number. A product with neither gets no brackets and the general word for a
  // product, as the next body shows.
  EXPECT_EQ(pending[0]["body"], "Áo(Đỏ-XL) còn 3 cái, chủ shop hãy nhập thêm sản phẩm");
  EXPECT_EQ(pending[0]["data"], TJson::parse(R"({"productId":"p1","classifyId":"k1","groupId":"g1"})"));
  EXPECT_TRUE(pending[0]["notifyId"].get<std::string>().starts_with("13@p1@"));
  EXPECT_EQ(n.fx.get("/notify/notify/pending")["notifies"], TJson::array());

  // Two queued rows of one product give one warning; a stock back above its
  // level gives none, and its queued row is consumed all the same.
  n.set_stock("p2", 1);
  n.set_stock("p2", 0);
  n.set_stock("p1", 2.5);
  n.set_stock("p1", 6);
  // p2 going to 1 and to 0 queues two rows and p1 going to 2.5 a third. p1 going to 6 queues none,
  // as that is above its level of 5.
  EXPECT_EQ(n.queued_warnings(), 3);
  pending = n.fx.get("/notify/notify/pending")["notifies"];
  ASSERT_EQ(pending.size(), 1u) << pending.dump();
  EXPECT_EQ(pending[0]["title"], "Hết hàng để bán");
  EXPECT_EQ(pending[0]["body"], "Bàn còn 0 sản phẩm, chủ shop hãy nhập thêm sản phẩm");
  EXPECT_EQ(n.queued_warnings(), 0);

  // Switched off: the queue is emptied and nothing is stored.
  ASSERT_EQ(n.fx.put("/notify/notify/setting", {{"remindWarningInventory", false}})["error"], nullptr);
  n.set_stock("p1", 1);
  EXPECT_EQ(n.fx.get("/notify/notify/pending")["notifies"], TJson::array());
  EXPECT_EQ(n.queued_warnings(), 0);
  // The two are the warnings already handed out for p1 and p2: delivery does not mark them as
  // read, and the switched-off one added nothing.
  EXPECT_EQ(n.count_unread(), 2);
}

TEST(NotifyStockWarnings, AFailedRefreshKeepsTheQueue) {
  NotifyFixture n("2024-05-01T01:00:00.000Z");
  n.insert("Products", {{"productId", "p1"}, {"shopId", n.shop()}, {"productName", "Áo"}, {"enableInventory", true},
                        {"noInventory", 10}, {"valueWarningInventory", 5}});
  {
    DbConn db = open_server_db(*n.fx.server);
    // The trigger is part of the database's schema, so it also stops the server's own connection
    // from storing a stock warning, and only that type. It must be dropped again below for the
    // retry to succeed.
    ASSERT_TRUE(db.exec("CREATE TRIGGER test_refuse_warning BEFORE INSERT ON \"LocalNotifies\" WHEN NEW.type = 13 "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  n.set_stock("p1", 1);
  TJson failed = n.fx.get("/notify/notify/pending");
  EXPECT_EQ(failed, TJson::parse(R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})"));
  // Taking rows off the queue and storing the warning have to succeed or fail together. If the
  // queue were emptied first and for good, the refused insert would lose the warning.
  EXPECT_EQ(n.queued_warnings(), 1);  // nothing lost
  {
    DbConn db = open_server_db(*n.fx.server);
    ASSERT_TRUE(db.exec("DROP TRIGGER test_refuse_warning"));
  }
  // No stock has changed since the failure, so this warning can only come from the row that stayed
  // in the queue.
  TJson pending = n.fx.get("/notify/notify/pending")["notifies"];
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["body"], "Áo còn 1 sản phẩm, chủ shop hãy nhập thêm sản phẩm");
  EXPECT_EQ(n.queued_warnings(), 0);
}

TEST(NotifyList, PagesKeepRowsThatShareTheCursorTime) {
  NotifyFixture n("2024-05-02T00:00:00.000Z");
  {
    DbConn db = open_server_db(*n.fx.server);
    // Inserts directly so that many rows can share one createdAt. They are marked as delivered and
    // unread, so they count in the unread total.
    auto add = [&](const std::string& id, const std::string& created) {
      auto st = db.prepare(
          "INSERT INTO \"LocalNotifies\" (\"notifyId\", \"shopId\", \"type\", \"title\", \"body\", \"unread\", "
          "\"delivered\", \"createdAt\") VALUES (?1, ?2, 31, 't', 'b', 1, 1, ?3)");
      ASSERT_TRUE(st);
      ASSERT_TRUE(st->bind(1, id).bind(2, n.shop()).bind(3, created).run());
    };
    for (int i = 0; i < 15; ++i) add(fmt::format("new{:02}", i), fmt::format("2024-05-01T10:{:02}:00.000Z", i));
    for (int i = 0; i < 10; ++i) add(fmt::format("tie{:02}", i), "2024-05-01T09:00:00.000Z");
    for (int i = 0; i < 5; ++i) add(fmt::format("old{:02}", i), fmt::format("2024-05-01T08:{:02}:00.000Z", i));
  }
  TJson first = n.fx.get("/notify/notify/list")["notifies"];
  // Twenty rows reach into the tied ones; all ten tied rows come along.
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first[0]["notifyId"], "new14");
  EXPECT_EQ(first.back()["createdAt"], "2024-05-01T09:00:00.000Z");
  // A cursor that is not a time is treated as no cursor: the first page again, not an error.
  EXPECT_EQ(n.fx.get("/notify/notify/list?createdAt=notatime")["notifies"], first);

  // The next page takes only rows strictly older than the cursor. Had the first page stopped at 20
  // rows, the five tied rows left over would appear on no page.
  TJson second = n.fx.get("/notify/notify/list?createdAt=" + first.back()["createdAt"].get<std::string>())["notifies"];
  EXPECT_EQ(ids_of(second), (std::vector<std::string>{"old04", "old03", "old02", "old01", "old00"}));
  std::set<std::string> seen;
  for (const auto& page : {first, second})
    for (const auto& row : page) EXPECT_TRUE(seen.insert(row["notifyId"].get<std::string>()).second);
  EXPECT_EQ(seen.size(), 30u);

  // Reading one row, a body without a usable id, and all rows.
  EXPECT_EQ(n.fx.put("/notify/notify/read", {{"notifyId", "new14"}}), TJson::parse(R"({"error":null})"));
  EXPECT_EQ(n.count_unread(), 29);
  // A number as id and an id that no row has are both answered without an error and change
  // nothing, so the count stays at 29.
  EXPECT_EQ(n.fx.put("/notify/notify/read", {{"notifyId", 5}})["error"], nullptr);
  EXPECT_EQ(n.fx.put("/notify/notify/read", {{"notifyId", "nope"}})["error"], nullptr);
  EXPECT_EQ(n.count_unread(), 29);
  EXPECT_EQ(n.fx.get("/notify/notify/list")["notifies"][0]["unread"], false);
  EXPECT_EQ(n.fx.put("/notify/notify/markAllRead", TJson::object()), TJson::parse(R"({"error":null,"countUnRead":0})"));
  EXPECT_EQ(n.count_unread(), 0);
}

}  // namespace
}  // namespace mirel::test
