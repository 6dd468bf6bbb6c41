// GET /sellOrder/contactInfoToMerge and GET /sellOrder/orderInfoToMerge
// through a real server: only confirmed sales count, groups by customer in
// order of their earliest sale, and the page rule.
#include <gtest/gtest.h>

#include "sell_order_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


// Checks the two lists used to pick orders for merging: customers with several confirmed sales,
// and the confirmed sales of one customer. The fixture numbers its orders m1, m2 and so on, so the
// expected ids depend on the order of the sale calls. The first test seeds a mix of counted and
// uncounted orders, then compares whole replies and id lists. The paging test writes its rows
// through a database connection instead and gives them its own ids.
struct MergeShop : SellOrderShop {
  int next = 0;
  // A confirmed sale unless the fields say otherwise.
  std::string sale(const Json& contact, const Json& time, const Json& fields = Json::object()) {
    Json record = {
        {"orderId", "m" + std::to_string(++next)}, {"statusOfOrder", 2}, {"contactId", contact}, {"time", time}};
    // Copied after the defaults so that a caller's field replaces one of them, as statusOfOrder 4
    // replaces 2.
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return seed_order(record);
  }
  std::vector<std::string> order_ids(const std::string& query) {
    // A reply without orders gives an empty vector, because the missing key reads as null and null
    // has nothing to iterate. Refusals are therefore compared as whole replies.
    TJson reply = get("/sellOrder/orderInfoToMerge?" + query);
    std::vector<std::string> ids;
    for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
    return ids;
  }
};

TEST(SellOrderMergeLists, CustomersWithMoreThanOneConfirmedSale) {
  MergeShop s;
  s.insert("Contacts", {{"contactId", "cA"}, {"shopId", s.session.shopId}, {"fullName", "An"}, {"phone", "0901"}});
  s.insert(
      "Contacts",
      {{"contactId", "cB"}, {"shopId", s.session.shopId}, {"fullName", "Bình"}, {"phone", "0902"}, {"active", false}});
  s.insert("Contacts", {{"contactId", "cOne"}, {"shopId", s.session.shopId}, {"fullName", "Một"}});
  s.sale("cA", day(5));
  s.sale("cA", day(3));
  for (int d : {2, 8, 9}) s.sale("cB", day(d));
  s.sale("cGone", day(4));
  s.sale("cGone", day(6));
  s.sale(nullptr, nullptr);
  s.sale(nullptr, nullptr);
  // The only countable sale of cOne, and the earliest of all: if one order from the loops below
  // were counted, this customer would head the contact list.
  s.sale("cOne", day(1));
  // Never counted: other statuses and other kinds.
  for (int status : {1, 4, 5, 6}) s.sale("cOne", day(1), {{"statusOfOrder", status}});
  for (int kind : {2, 3, -1}) s.sale("cOne", day(1), {{"kindOfOrder", kind}});

  TJson reply = s.get("/sellOrder/contactInfoToMerge");
  // Earliest sales decide the order: cB on day 2, cA on day 3, cGone on day 4, then the group
  // without a time. An inactive contact keeps its name, a contactId without a Contacts row gives
  // null details, and the sales with a null contactId form one group.
  EXPECT_EQ(reply, TJson::parse(R"({"error": null, "contacts": [
      {"contactId": "cB", "total": 3, "time": "2025-01-02T10:00:00.000Z", "fullName": "Bình", "phone": "0902"},
      {"contactId": "cA", "total": 2, "time": "2025-01-03T10:00:00.000Z", "fullName": "An", "phone": "0901"},
      {"contactId": "cGone", "total": 2, "time": "2025-01-04T10:00:00.000Z", "fullName": null, "phone": null},
      {"contactId": null, "total": 2, "time": null, "fullName": null, "phone": null}]})"));
  EXPECT_EQ(s.get("/sellOrder/contactInfoToMerge?page=2"), TJson::parse(R"({"error": null, "contacts": []})"));
  EXPECT_EQ(s.get("/sellOrder/contactInfoToMerge?page=abc")["contacts"].size(), 4u);

  const std::vector<std::string> a_sales = s.order_ids("contactId=cA");
  EXPECT_EQ(a_sales, (std::vector<std::string>{"m2", "m1"}));
  EXPECT_EQ(s.order_ids("contactId=cOne"), (std::vector<std::string>{"m10"}));
  TJson row = s.get("/sellOrder/orderInfoToMerge?contactId=cA")["orders"][0];
  EXPECT_EQ(row["orderCode"], "HD-TEST");  // every column of the row
  EXPECT_TRUE(row.contains("textSearch") && row.contains("createdAt") && row.contains("labelIds"));

  EXPECT_EQ(s.get("/sellOrder/orderInfoToMerge"), kValidate);
  EXPECT_EQ(s.get("/sellOrder/orderInfoToMerge?page=1"), kValidate);
  EXPECT_TRUE(s.order_ids("contactId=").empty());
  s.sale("", day(1));
  // Seventeen sales come before this one, ten up to cOne's counted sale, four by status and three
  // by kind, which makes it m18.
  EXPECT_EQ(s.order_ids("contactId="), (std::vector<std::string>{"m18"}));
  EXPECT_EQ(s.server->get("/sellOrder/contactInfoToMerge"), (TJson{{"error", "not auth"}}));
  EXPECT_EQ(s.server->get("/sellOrder/orderInfoToMerge?contactId=cA"), (TJson{{"error", "not auth"}}));
}

TEST(SellOrderMergeLists, PageNumbersGiveOffsets) {
  MergeShop s;
  {
    DbConn conn = open_server_db(*s.server);
    // Seconds run from 11 to 55, so they keep two digits and p101 to p145 are in time order.
    for (int i = 1; i <= 45; ++i) {
      ASSERT_TRUE(insert_row(conn, "SellOrders",
                             {{"orderId", "p" + std::to_string(100 + i)},
                              {"shopId", s.session.shopId},
                              {"kindOfOrder", 1},
                              {"statusOfOrder", 2},
                              {"contactId", "c"},
                              {"time", "2025-02-01T00:00:" + std::to_string(10 + i) + ".000Z"}}));
    }
  }
  struct Case {
    const char* page;
    std::size_t rows;
    const char* first;
  };
  // A page holds 20 rows: page 2 starts at row 21 (p121) and page 3 has the last 5. A leading plus
  // sign (%2B) is accepted, while a leading space (%20), a fraction or a number beyond 64 bits
  // falls back to page 1. The largest signed 64-bit value still counts as a page, one past the
  // end.
  const Case cases[] = {{"", 20, "p101"},
                        {"0", 20, "p101"},
                        {"-3", 20, "p101"},
                        {"abc", 20, "p101"},
                        {"%2B", 20, "p101"},
                        {"2", 20, "p121"},
                        {"%2B2", 20, "p121"},
                        {"3", 5, "p141"},
                        {"%202", 20, "p101"},
                        {"2.0", 20, "p101"},
                        {"12345678901234567890", 20, "p101"},
                        {"9223372036854775807", 0, ""}};
  for (const Case& c : cases) {
    const std::vector<std::string> ids = s.order_ids("contactId=c&page=" + std::string(c.page));
    EXPECT_EQ(ids.size(), c.rows) << c.page;
    if (!ids.empty()) {
      EXPECT_EQ(ids.front(), c.first) << c.page;
    }
  }
}

}  // namespace
