// GET /returnOrder/{returnId} and GET /returnOrder/list over return orders
// seeded straight into the database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Seeds orders through the status fixture, asks the two read routes for them and compares ids, key
// order and counts with lists worked out by hand. Rows are told apart by the ids that return_order
// gives back, and a list answer is boiled down to its ids, so one comparison covers both which
// rows came and their sequence. Times come from time_at, where a higher minute means a newer
// order. Each test builds its own shop, and the totals it expects count the return orders seeded
// there.
struct ReturnReadShop : StatusShop {
  // A standing return order of the customer; `fields` override.
  std::string return_order(const Json& fields = Json::object()) {
    Json record = {{"kindOfOrder", -1}, {"statusOfOrder", 7}, {"contactId", customer}, {"orderCode", "HT-1"}};
    // A given field replaces the default whole, null included: {"contactId", nullptr} makes an
    // order without a customer.
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return seed_order(record);
  }
  TJson list(const std::string& query = "") { return get("/returnOrder/list" + query); }
  // The order ids of a list answer, in order.
  std::vector<std::string> ids(const TJson& answer) {
    std::vector<std::string> out;
    // A missing list reads as empty and a missing id as "?", so a malformed answer shows up as a
    // plain mismatch in the comparison.
    for (const TJson& row : answer.value("orders", TJson::array())) out.push_back(row.value("orderId", "?"));
    return out;
  }
};

// Turns minutes after midnight into a fixed-width UTC time: 10 gives 00:10 and 75 would give
// 01:15. Meant for 0 to 1439, since the date never moves on.
std::string time_at(int minute) {
  char text[40];
  std::snprintf(text, sizeof text, "2024-03-01T%02d:%02d:00.000Z", minute / 60, minute % 60);
  return text;
}

TEST(ReturnOrderDetail, AnswersTheOrderWithItsPartsAndParentCode) {
  ReturnReadShop shop;
  const std::string with_option = shop.order(5, {{"orderCode", "HD-9"}, {"optionOrderCode", "KH-9"}});
  const std::string code_only = shop.order(5, {{"orderCode", "HD-8"}, {"optionOrderCode", ""}});
  struct Case {
    Json parent;
    TJson code;  // discarded: no parentOrderCode key
  };
  // The parent's optionOrderCode wins over its orderCode, and an empty one falls back to it. A
  // parent id without a row still gives the key, holding null; a null or empty parent id gives no
  // key at all.
  const std::vector<Case> cases = {
      {with_option, "KH-9"},
      {code_only, "HD-8"},
      {"gone", nullptr},
      {nullptr, TJson(TJson::value_t::discarded)},
      {"", TJson(TJson::value_t::discarded)},
  };
  for (const Case& c : cases) {
    const std::string id = shop.return_order({{"parentId", c.parent}});
    shop.seed_line(id, {{"kindOfOrder", -1}, {"orderStatus", 7}});
    const TJson answer = shop.get("/returnOrder/" + id);
    ASSERT_TRUE(ok(answer)) << answer.dump();
    const TJson& order = answer["returnOrder"];
    EXPECT_EQ(order["orderId"], id);
    EXPECT_EQ(order["Contact"]["contactId"], shop.customer);
    EXPECT_EQ(order["SellLines"].size(), 1u);
    EXPECT_TRUE(order["OrderPays"].is_array());
    std::vector<std::string> keys = keys_of(order);
    if (c.code.is_discarded()) {
      EXPECT_FALSE(order.contains("parentOrderCode")) << c.parent;
      // Filled in by hand when the answer rightly lacks it, so the check of the last four keys
      // below serves both cases.
      keys.push_back("parentOrderCode");
    } else {
      EXPECT_EQ(order["parentOrderCode"], c.code) << c.parent;
    }
    const std::vector<std::string> tail(keys.end() - 4, keys.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Contact", "SellLines", "OrderPays", "parentOrderCode"}));
  }
}

TEST(ReturnOrderDetail, ExtraInfoAsStoredUnlessItHoldsAnOffset) {
  ReturnReadShop shop;
  const Json plain_extra = {{"referId", "X"}};
  const std::string plain = shop.return_order({{"extraInfo", plain_extra}, {"otherFee", 5000}});
  // The otherFee of 5000 must not leak into the extra info that is read back.
  EXPECT_EQ(to_json(shop.get("/returnOrder/" + plain)["returnOrder"]["extraInfo"]), plain_extra);

  const std::string offset = shop.return_order({{"extraInfo", {{"a", 1}, {"posDebtOffset", kBookedOffset}}}});
  const TJson extra = shop.get("/returnOrder/" + offset)["returnOrder"]["extraInfo"];
  // The neighbouring key "a" survives beside the offset, and nothing else is added.
  EXPECT_EQ(keys_of(extra), (std::vector<std::string>{"a", "posDebtOffset"}));
  EXPECT_EQ(to_json(extra["posDebtOffset"]), kBookedOffset);
}

TEST(ReturnOrderDetail, AnyKindOfTheShopAndNothingElse) {
  ReturnReadShop shop;
  // A sale is readable through the return route as well: the lookup does not narrow by kind, and
  // without a parent there is no parentOrderCode.
  const std::string sale = shop.order(5);
  const TJson answer = shop.get("/returnOrder/" + sale);
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(answer["returnOrder"]["kindOfOrder"], 1);
  EXPECT_FALSE(answer["returnOrder"].contains("parentOrderCode"));
  EXPECT_EQ(shop.get("/returnOrder/nothing"), refusal("Không tồn tại đơn hàng"));
  // The same path asked of the server directly, not through the fixture's own get, is refused even
  // though the order exists.
  EXPECT_EQ(shop.server->get("/returnOrder/" + sale), (TJson{{"error", "not auth"}}));
}

TEST(ReturnOrderList, PagesNewestFirstWithCount) {
  ReturnReadShop shop;
  std::vector<std::string> newest_first;
  // Each order is one minute newer than the one before, so putting it in front keeps the list
  // newest first.
  for (int i = 0; i < 25; ++i) newest_first.insert(newest_first.begin(), shop.return_order({{"time", time_at(i)}}));
  const std::string untimed = shop.return_order({{"time", nullptr}});  // nulls come first
  newest_first.insert(newest_first.begin(), untimed);
  shop.order(5, {{"time", time_at(30)}});  // a sale is never listed
  // A page holds 20 rows. The first has the untimed order and minutes 24 down to 6, the second the
  // remaining six, minutes 5 to 0.
  const std::vector<std::string> first(newest_first.begin(), newest_first.begin() + 20);
  const std::vector<std::string> second(newest_first.begin() + 20, newest_first.end());

  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // Text that is no whole number, a value below 1 and one too large for 64 bits all mean page 1,
  // while %2B2 is "+2" and is accepted. The largest 64-bit number is a valid page far past the
  // end: it must give an empty list, although a plain (page - 1) * 20 would overflow.
  const std::vector<Case> cases = {
      {"", first},
      {"?page=1", first},
      {"?page=0", first},
      {"?page=-3", first},
      {"?page=abc", first},
      {"?page=1.5", first},
      {"?page=", first},
      {"?page=2", second},
      {"?page=%2B2", second},
      {"?page=3", {}},
      {"?page=9223372036854775807", {}},
      {"?page=99999999999999999999", first},
  };
  for (const Case& c : cases) {
    const TJson answer = shop.list(c.query);
    ASSERT_TRUE(ok(answer)) << c.query << answer.dump();
    EXPECT_EQ(shop.ids(answer), c.want) << c.query;
    // The total covers all pages, so it stays 26 even where the page itself is empty.
    EXPECT_EQ(answer["countTotal"], 26) << c.query;
    EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "orders", "countTotal"}));
  }
  for (const char* query : {"?requireCount=No", "?requireCount=false", "?requireCount="})
    EXPECT_EQ(shop.list(query)["countTotal"], 26) << query;
  // Of the values tried, just the lower-case "no" drops the count. The key then stays with null,
  // and the rows are the same.
  const TJson uncounted = shop.list("?requireCount=no");
  EXPECT_TRUE(uncounted["countTotal"].is_null());
  EXPECT_EQ(shop.ids(uncounted), first);
}

TEST(ReturnOrderList, FiltersByTextTimeAndContact) {
  ReturnReadShop shop;
  const std::string other = shop.create_contact({{"fullName", "Bình"}, {"phone", "0987654321"}});
  const std::string early = shop.return_order({{"time", time_at(10)}, {"textSearch", "ht-1 0912345678 an"}});
  const std::string late = shop.return_order({{"time", time_at(50)}, {"textSearch", "ht-2 0912345678 an"}});
  const std::string of_other =
      shop.return_order({{"time", time_at(30)}, {"contactId", other}, {"textSearch", "ht-3 0987654321 binh"}});
  const std::string walk_in = shop.return_order({{"time", time_at(20)}, {"contactId", nullptr}});
  // Its contact id matches no contact row, unlike the walk-in order, which has no contact id; both
  // must still be listed.
  const std::string gone = shop.return_order({{"time", time_at(5)}, {"contactId", "deleted-contact"}});

  struct Case {
    std::string query;
    std::vector<std::string> want;
  };
  // Newest first, the minutes are late 50, of_other 30, walk_in 20, early 10 and gone 5. The time
  // range includes both of its ends: 10 to 30 finds early and of_other themselves. It applies when
  // both ends can be read as times; otherwise it is dropped and all five rows come back.
  const std::vector<Case> cases = {
      {"?textSearch=%20b%20", {late, of_other, walk_in, early, gone}},  // one letter: no condition
      {"?textSearch=%20ht%20", {}},                                     // the blanks are sought too
      {"?textSearch=ht-", {late, of_other, early}},
      {"?textSearch=binh", {of_other}},
      {"?textSearch=B%C3%ACnh", {}},  // accented text is not folded
      {"?textSearch=100%25", {}},     // a wild card is sought as itself
      {"?startTime=" + time_at(10) + "&endTime=" + time_at(30), {of_other, walk_in, early}},
      {"?startTime=2024-03-01%2007:20", {late, of_other, walk_in, early, gone}},  // one end: no condition
      {"?startTime=" + time_at(10) + "&endTime=later", {late, of_other, walk_in, early, gone}},
      {"?contactId=" + other, {of_other}},
      {"?contactId=", {late, of_other, walk_in, early, gone}},
  };
  for (const Case& c : cases) {
    const TJson answer = shop.list(c.query);
    ASSERT_TRUE(ok(answer)) << c.query << answer.dump();
    EXPECT_EQ(shop.ids(answer), c.want) << c.query;
    // The total follows the filter, and as no case goes beyond 20 rows it equals the length of the
    // page.
    EXPECT_EQ(answer["countTotal"], c.want.size()) << c.query;
  }

  const TJson all = shop.list();
  for (const TJson& row : all["orders"]) {
    const std::string id = row["orderId"];
    if (id == walk_in || id == gone) {
      EXPECT_TRUE(row["Contact"].is_null()) << id;
    } else {
      EXPECT_EQ(keys_of(row["Contact"]), (std::vector<std::string>{"contactId", "phone", "fullName"}));
      EXPECT_EQ(row["Contact"]["contactId"], row["contactId"]);
    }
  }
  EXPECT_EQ(keys_of(all["orders"][0]).back(), "Contact");
  // Filtering by one contact leaves the Contact key out of the rows altogether, rather than
  // setting it to null.
  const TJson filtered = shop.list("?contactId=" + other);
  EXPECT_FALSE(filtered["orders"][0].contains("Contact"));
}

}  // namespace
