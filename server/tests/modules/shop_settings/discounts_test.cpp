// Discount programmes through HTTP: promotion rules and the bound that no
// "%" discount passes 100 (on create and update, and on reminders), the
// reminder day bounds, sent messages recorded once per pair, and the lists.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "seeded_shop.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// One answer stands for several causes, so the reply alone cannot tell a malformed body from an
// unknown id. The case tables therefore change one point at a time.
const TJson kRefusedBody = refusal(kInvalidDataMessage);  // "validate", NOT_EXIST_*, "Error from Server"
// Given when a promotion's "%" value would pass 100. Reminders answer the same breach with
// kRefusedBody.
const TJson kInvalidData = refusal("Dữ liệu chưa hợp lệ");

class DiscountsTest : public SeededShopTest {
 protected:
  // Builds a body that is accepted as it stands and applies the changes on top, so each test
  // spells out only what it varies. A discarded value removes its key; null cannot serve for that,
  // because some cases need to send a real null.
  static TJson promotion(std::initializer_list<std::pair<const char*, TJson>> changes = {}) {
    TJson body = {
        {"promotionName", "Giảm hè"}, {"promotionCode", "HE2024"}, {"promotionType", "%"}, {"promotionValue", 10}};
    for (const auto& [key, value] : changes) {
      if (value.is_discarded())
        body.erase(key);
      else
        body[key] = value;
    }
    return body;
  }
  // Creates a promotion through the route and returns its id for later requests. A refusal is
  // reported with EXPECT, so it does not stop the calling test by itself.
  std::string create(const TJson& body) {
    TJson r = fx.post("/discount/promotion/create", body);
    EXPECT_TRUE(ok(r)) << r.dump();
    return r["promotion"].value("promotionId", "");
  }
};

// Marker for promotion() to leave a key out. It is never sent itself, since promotion() erases the
// key in its place.
const TJson kDrop = TJson(TJson::value_t::discarded);

TEST_F(DiscountsTest, EveryRouteChecksTheSession) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"POST", "/discount/promotion/create"},   {"PUT", "/discount/promotion/update"},
      {"DELETE", "/discount/promotion/delete"}, {"GET", "/discount/promotion/x"},
      {"PUT", "/discount/reminder/update"},     {"GET", "/discount/reminder/x"},
      {"POST", "/discount/sentMessage"},        {"GET", "/discount/listReminders"},
      {"GET", "/discount/listPromotions"},      {"GET", "/discount/listDiscounts"}};
  for (const auto& [method, path] : routes) {
    // No token is sent, the bodies are empty objects and the id "x" belongs to nothing. Getting
    // "not auth" for all of them shows that the session is checked before the body and before any
    // lookup.
    TJson reply = method == "GET" ? fx.server->get(path) : fx.server->send(method, path, TJson::object());
    EXPECT_EQ(reply, TJson({{"error", "not auth"}})) << method << " " << path;
  }
}

TEST_F(DiscountsTest, PromotionCreateChecksEveryKey) {
  struct Case {
    const char* what;
    TJson body;
    TJson refusal;  // null: accepted
  };
  // The bound applies to "%" alone: 100 passes, 100.5 does not, and 150 is fine for "$". Text is
  // converted before the comparison, so "150" fails like the number would. Null is refused for
  // keys that may be left out, such as message and minValue. No order is enforced between
  // validFrom and validTo, and a limit may be fractional or 0.
  const std::vector<Case> cases = {
      {"100 %", promotion({{"promotionValue", 100}}), nullptr},
      {"100.5 %", promotion({{"promotionValue", 100.5}}), kInvalidData},
      {"150 % as text", promotion({{"promotionValue", "150"}}), kInvalidData},
      {"150 $", promotion({{"promotionType", "$"}, {"promotionValue", 150}}), nullptr},
      {"padded value", promotion({{"promotionValue", " 5 "}}), nullptr},
      {"no type", promotion({{"promotionType", kDrop}}), kRefusedBody},
      {"other type", promotion({{"promotionType", "đ"}}), kRefusedBody},
      {"negative value", promotion({{"promotionValue", -1}}), kRefusedBody},
      {"value with a unit", promotion({{"promotionValue", "5k"}}), kRefusedBody},
      {"value nan", promotion({{"promotionValue", "nan"}}), kRefusedBody},
      {"value infinity", promotion({{"promotionValue", "Infinity"}}), kRefusedBody},
      {"ten accented code points", promotion({{"promotionCode", "ẢẢẢẢẢẢẢẢẢẢ"}}), nullptr},
      {"eleven code points", promotion({{"promotionCode", "ẢẢẢẢẢẢẢẢẢẢẢ"}}), kRefusedBody},
      {"empty code", promotion({{"promotionCode", ""}}), kRefusedBody},
      {"empty name", promotion({{"promotionName", ""}}), kRefusedBody},
      {"250 code points of name", promotion({{"promotionName", repeat("ệ", 250)}}), nullptr},
      {"251 code points of name", promotion({{"promotionName", repeat("ệ", 251)}}), kRefusedBody},
      {"isPublic text", promotion({{"isPublic", "false"}}), nullptr},
      {"isPublic other text", promotion({{"isPublic", "yes"}}), kRefusedBody},
      {"isPublic 1", promotion({{"isPublic", 1}}), kRefusedBody},
      {"null message", promotion({{"message", nullptr}}), kRefusedBody},
      {"null minValue", promotion({{"minValue", nullptr}}), kRefusedBody},
      {"fractional validFrom", promotion({{"validFrom", 1.5}}), kRefusedBody},
      {"applyFor no list", promotion({{"applyFor", "all"}}), kRefusedBody},
      {"validFrom after validTo", promotion({{"validFrom", "2025-02-01"}, {"validTo", "2025-01-01"}}), nullptr},
      {"fractional limits", promotion({{"limitPerCustomer", 1.5}, {"limitNumberOfUse", 0}}), nullptr},
  };
  for (const Case& c : cases) {
    // Counted anew for each case because accepted ones add rows. An accepted body must add exactly
    // one row and a refused one none, whatever the reply says.
    const std::size_t before = stored_rows("Promotions").size();
    TJson r = fx.post("/discount/promotion/create", c.body);
    if (c.refusal.is_null()) {
      EXPECT_TRUE(ok(r)) << c.what << " " << r.dump();
      EXPECT_EQ(stored_rows("Promotions").size(), before + 1) << c.what;
    } else {
      EXPECT_EQ(r, c.refusal) << c.what;
      EXPECT_EQ(stored_rows("Promotions").size(), before) << c.what;
    }
  }
}

TEST_F(DiscountsTest, PromotionCreateKeepsOnlyItsOwnKeys) {
  // Mixes keys that belong to the server (ids, numberOfUse) with a maximum value that creation
  // does not take. They cause no refusal; they are dropped, and the checks below look for the
  // server's own values.
  TJson body = promotion({{"promotionId", "mine"},
                          {"shopId", "other"},
                          {"employeeId", "someone"},
                          {"promotionMaxValue", 5},
                          {"numberOfUse", 9},
                          {"promotionValue", " 5 "}});
  TJson r = fx.post("/discount/promotion/create", body);
  ASSERT_TRUE(ok(r)) << r.dump();
  const TJson& p = r["promotion"];
  EXPECT_NE(p["promotionId"], "mine");
  EXPECT_EQ(p["shopId"], fx.session.shopId);
  EXPECT_EQ(p["employeeId"], fx.session.ownerId);
  // The 5 that was sent is not stored; the key is present but null.
  EXPECT_EQ(p["promotionMaxValue"], nullptr);
  EXPECT_EQ(p["numberOfUse"], 0);
  EXPECT_EQ(p["applyFor"], TJson::array());
  EXPECT_EQ(p["promotionValue"], 5);
  // The reply must match the stored row in full, so the converted value 5 is what was saved and
  // not only what was shown.
  EXPECT_EQ(p, stored_row("Promotions", p["promotionId"].get<std::string>()));
  // Codes are not unique.
  EXPECT_TRUE(ok(fx.post("/discount/promotion/create", body)));
}

TEST_F(DiscountsTest, PromotionUpdateKeepsThePercentBound) {
  // Starting points for the cases below: one promotion at 10 % and one at "$" 150. A third row
  // belongs to another shop and must stay out of reach.
  const std::string pct = create(promotion());
  const std::string cash = create(promotion({{"promotionType", "$"}, {"promotionValue", 150}}));
  insert("Promotions", {{"promotionId", "theirs"}, {"shopId", "other-shop"}, {"promotionType", "%"}});
  struct Case {
    const char* what;
    TJson body;
    TJson refusal;
  };
  // The bound is checked on the result of merging the body with the stored row. Sending only "%"
  // to the promotion at "$" 150 would give 150 % and is refused, although the body holds no value.
  // The order matters: refusals run first, while the rows still have their starting values. In the
  // last case type and value change together, so the stored 1000 does not count and 50 % passes.
  const std::vector<Case> cases = {
      {"% to 150", {{"promotionId", pct}, {"promotionValue", 150}}, kInvalidData},
      {"% to 100.5 as text", {{"promotionId", pct}, {"promotionValue", "100.5"}}, kInvalidData},
      {"$ 150 turned %", {{"promotionId", cash}, {"promotionType", "%"}}, kInvalidData},
      {"both at once", {{"promotionId", cash}, {"promotionType", "%"}, {"promotionValue", 101}}, kInvalidData},
      {"no id", {{"promotionValue", 1}}, kRefusedBody},
      {"null key", {{"promotionId", pct}, {"message", nullptr}}, kRefusedBody},
      {"negative", {{"promotionId", pct}, {"promotionValue", -1}}, kRefusedBody},
      {"another shop's", {{"promotionId", "theirs"}, {"promotionValue", 1}}, kRefusedBody},
      {"unknown id", {{"promotionId", "nope"}}, kRefusedBody},
      {"% to 100", {{"promotionId", pct}, {"promotionValue", 100}}, nullptr},
      {"$ to 1000", {{"promotionId", cash}, {"promotionValue", 1000}}, nullptr},
      {"$ 1000 turned % at 50", {{"promotionId", cash}, {"promotionType", "%"}, {"promotionValue", 50}}, nullptr},
  };
  for (const Case& c : cases) {
    // Takes the whole table, so a refused update is shown to leave every row alone, updatedAt and
    // the other shop's promotion included.
    const std::vector<Json> before = stored_rows("Promotions");
    TJson r = fx.put("/discount/promotion/update", c.body);
    if (c.refusal.is_null()) {
      EXPECT_EQ(r, TJson({{"error", nullptr}})) << c.what;
      continue;
    }
    EXPECT_EQ(r, c.refusal) << c.what;
    EXPECT_EQ(stored_rows("Promotions"), before) << c.what;
  }
  // What the three accepted cases leave behind: 100 on the first promotion, and "%" with 50 on the
  // second, whose 1000 was replaced.
  EXPECT_EQ(stored_row("Promotions", pct)["promotionValue"], 100);
  EXPECT_EQ(stored_row("Promotions", cash)["promotionType"], "%");
  EXPECT_EQ(stored_row("Promotions", cash)["promotionValue"], 50);

  // An id alone moves updatedAt only; the other keys are not touched.
  Json earlier = stored_row("Promotions", pct);
  // Lets the clock move on, so that two updates in quick succession cannot end up with the same
  // timestamp and fail the check below.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ok(fx.put("/discount/promotion/update", {{"promotionId", pct}, {"shopId", "x"}, {"numberOfUse", 4}})));
  Json later = stored_row("Promotions", pct);
  EXPECT_NE(later["updatedAt"], earlier["updatedAt"]);
  // Evening out the one field that may differ lets a single comparison cover the rest, including
  // the shopId and numberOfUse that were sent and must be ignored.
  later["updatedAt"] = earlier["updatedAt"];
  EXPECT_EQ(later, earlier);
}

TEST_F(DiscountsTest, PromotionReadAndDeleteSeeOnlyTheShop) {
  const std::string id = create(promotion());
  insert("Promotions", {{"promotionId", "theirs"}, {"shopId", "other-shop"}});
  TJson read = fx.get("/discount/promotion/" + id);
  EXPECT_EQ(read, TJson({{"error", nullptr}, {"promotion", stored_row("Promotions", id)}}));
  EXPECT_EQ(fx.get("/discount/promotion/theirs"), kRefusedBody);
  EXPECT_EQ(fx.del("/discount/promotion/delete", {{"promotionId", "theirs"}}), kRefusedBody);
  EXPECT_EQ(fx.del("/discount/promotion/delete", {{"promotionId", 5}}), kRefusedBody);
  // Both rows are still there: neither the other shop's id nor the numeric id removed anything.
  EXPECT_EQ(stored_rows("Promotions").size(), 2u);
  EXPECT_EQ(fx.del("/discount/promotion/delete", {{"promotionId", id}, {"other", 1}}), TJson({{"error", nullptr}}));
  // A second delete finds no row and is refused like any unknown id, so repeating the request does
  // not report success again.
  EXPECT_EQ(fx.del("/discount/promotion/delete", {{"promotionId", id}}), kRefusedBody);
  EXPECT_EQ(fx.get("/discount/promotion/" + id), kRefusedBody);
  EXPECT_EQ(stored_rows("Promotions").size(), 1u);
}

TEST_F(DiscountsTest, ReminderUpdateKeepsItsBounds) {
  // Starts at "$" 150 so that a switch to "%" alone breaks the bound. The amounts 7 and 8 differ
  // from those sent later, which shows whether an update touched them.
  insert("Reminders", {{"reminderId", "r1"},
                       {"shopId", fx.session.shopId},
                       {"reminderType", "$"},
                       {"reminderValue", 150},
                       {"minValue", 7},
                       {"reminderMaxValue", 8}});
  insert("Reminders", {{"reminderId", "theirs"}, {"shopId", "other-shop"}});
  struct Case {
    const char* what;
    TJson body;
    bool passes;
  };
  // The day bounds are tested from both sides: 9 days without a visit fails and 10 passes, 0 days
  // valid fails and 1 passes. As with promotions, the stored value counts when only the type is
  // sent. The passing case comes last because it turns r1 into a "%" reminder, which the earlier
  // cases must not find.
  const std::vector<Case> cases = {
      {"9 days not visited", {{"reminderId", "r1"}, {"noDayNotVisit", 9}}, false},
      {"0 days valid", {{"reminderId", "r1"}, {"noDayValid", "0"}}, false},
      {"% 150", {{"reminderId", "r1"}, {"reminderType", "%"}, {"reminderValue", 150}}, false},
      {"$ 150 turned %", {{"reminderId", "r1"}, {"reminderType", "%"}}, false},
      {"lower-case flag", {{"reminderId", "r1"}, {"active", "TRUE"}}, false},
      {"null message", {{"reminderId", "r1"}, {"message", nullptr}}, false},
      {"another shop's", {{"reminderId", "theirs"}, {"message", "x"}}, false},
      {"10 and 1 days, % 100, kept amounts",
       {{"reminderId", "r1"},
        {"noDayNotVisit", 10},
        {"noDayValid", 1},
        {"reminderType", "%"},
        {"reminderValue", 100},
        {"active", "false"},
        {"minValue", 1},
        {"reminderMaxValue", 2},
        {"message", "m"}},
       true},
  };
  for (const Case& c : cases) {
    const Json before = stored_row("Reminders", "r1");
    TJson r = fx.put("/discount/reminder/update", c.body);
    if (c.passes) {
      EXPECT_EQ(r, TJson({{"error", nullptr}})) << c.what;
      continue;
    }
    EXPECT_EQ(r, kRefusedBody) << c.what;
    // The same row is compared in every refused case, also when the body names the other shop's
    // reminder.
    EXPECT_EQ(stored_row("Reminders", "r1"), before) << c.what;
  }
  const Json r1 = stored_row("Reminders", "r1");
  EXPECT_EQ(r1["noDayNotVisit"], 10);
  EXPECT_EQ(r1["noDayValid"], 1);
  EXPECT_EQ(r1["reminderValue"], 100);
  // Sent as the text "false" and stored as a boolean.
  EXPECT_EQ(r1["active"], false);
  // The accepted body asked for 1 and 2 here. Those keys are ignored without a refusal, so a
  // success reply does not mean that they were saved.
  EXPECT_EQ(r1["minValue"], 7);
  EXPECT_EQ(r1["reminderMaxValue"], 8);
  EXPECT_EQ(fx.get("/discount/reminder/r1"), TJson({{"error", nullptr}, {"reminder", r1}}));
  EXPECT_EQ(fx.get("/discount/reminder/theirs"), kRefusedBody);
}

TEST_F(DiscountsTest, SentMessageIsRecordedOncePerPair) {
  const TJson pair = {{"discountId", "d1"}, {"contactId", "c1"}, {"discountType", "PROMOTION"}};
  TJson first = fx.post("/discount/sentMessage", pair);
  ASSERT_TRUE(ok(first)) << first.dump();
  // The result is an array of two: the tracking row and a flag that is true when this request
  // created it.
  ASSERT_EQ(first["result"].size(), 2u);
  EXPECT_EQ(first["result"][1], true);
  const TJson made = first["result"][0];
  EXPECT_EQ(made, stored_row("DiscountMessageTrackers", made["trackingId"].get<std::string>()));

  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Leaves out discountType, which is optional and plays no part in finding the existing row; the
  // two ids are enough.
  TJson second = fx.post("/discount/sentMessage", {{"discountId", "d1"}, {"contactId", "c1"}});
  // The reply repeats the row as it was first made, with its old updatedAt, although the stored
  // row has a newer one by then. A caller that needs the new time has to read it elsewhere.
  EXPECT_EQ(second, TJson({{"error", nullptr}, {"result", {made, false}}}));
  EXPECT_NE(stored_row("DiscountMessageTrackers", made["trackingId"].get<std::string>())["updatedAt"],
            made["updatedAt"]);

  // Same contact but another discount: both ids make up the pair, so this is a new row.
  EXPECT_EQ(fx.post("/discount/sentMessage", {{"discountId", "d2"}, {"contactId", "c1"}})["result"][1], true);
  // A type in lower case, a missing contact and a numeric discount id are all refused. None of
  // them may store a row, which leaves just the d1 and d2 rows in the count below.
  for (const TJson& body : {TJson{{"discountId", "d3"}, {"contactId", "c1"}, {"discountType", "promotion"}},
                            TJson{{"discountId", "d3"}}, TJson{{"discountId", 3}, {"contactId", "c1"}}})
    EXPECT_EQ(fx.post("/discount/sentMessage", body), kRefusedBody) << body.dump();
  EXPECT_EQ(stored_rows("DiscountMessageTrackers").size(), 2u);
}

TEST_F(DiscountsTest, ListsGivePromotionsThenRemindersThenBirthdays) {
  // A shop without discounts gets an empty array and not null or an error.
  const TJson empty = fx.get("/discount/listDiscounts");
  EXPECT_EQ(empty, TJson({{"error", nullptr}, {"discounts", TJson::array()}}));
  const std::string shop = fx.session.shopId;
  insert("Birthdays", {{"reminderId", "b1"}, {"shopId", shop}});
  // Inserted before "early" but with a later createdAt, so the lists have to sort by creation time
  // to pass. Insertion order would put "late" first.
  insert("Reminders", {{"reminderId", "late"}, {"shopId", shop}, {"createdAt", "2024-06-02T00:00:00.000Z"}});
  insert("Reminders", {{"reminderId", "early"}, {"shopId", shop}, {"createdAt", "2024-06-01T00:00:00.000Z"}});
  insert("Reminders", {{"reminderId", "theirs"}, {"shopId", "other-shop"}});
  // Created after the birthday and the reminders, yet expected at the front of the combined list:
  // the kind decides the position before the time does.
  const std::string p = create(promotion());

  TJson reminders = fx.get("/discount/listReminders");
  ASSERT_TRUE(ok(reminders));
  ASSERT_EQ(reminders["reminders"].size(), 2u);
  EXPECT_EQ(reminders["reminders"][0]["reminderId"], "early");
  EXPECT_EQ(fx.get("/discount/listPromotions"),
            TJson({{"error", nullptr}, {"promotions", {stored_row("Promotions", p)}}}));

  TJson all = fx.get("/discount/listDiscounts");
  ASSERT_TRUE(ok(all));
  std::vector<std::pair<std::string, std::string>> seen;
  for (const TJson& d : all["discounts"]) {
    // The combined list adds "type" after a row's own keys, which is how a reader tells the three
    // kinds apart.
    EXPECT_EQ(keys_of(d).back(), "type");
    // Birthdays carry a reminderId just as reminders do, so the key alone cannot tell those two
    // apart; only promotions have a promotionId.
    seen.emplace_back(d["type"].get<std::string>(),
                      (d.contains("promotionId") ? d["promotionId"] : d["reminderId"]).get<std::string>());
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"PROMOTION", p}, {"REMINDER", "early"}, {"REMINDER", "late"}, {"BIRTHDAY", "b1"}}));
}

}  // namespace
