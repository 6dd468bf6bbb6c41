// GET /sellOrder/listV34 and GET /sellOrder/list through a real server, on
// orders seeded straight into its database: rows and key order, the status
// counters and totals of sale and repair lists, paging, sorting, the search
// text and the filter object.
#include <gtest/gtest.h>

#include <cstdio>

#include "query_text.hpp"
#include "sell_order_fixture.hpp"
#include "modules/orders/order_text_index.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Ids = std::vector<std::string>;

// "2025-01-DDT10:00:00.000Z": a time per day of January, for ordering.

struct ListShop : SellOrderShop {
  // Returns the page's order ids in reply order, so comparing them checks both which orders are
  // listed and how they are sorted. The query is appended as it stands; callers pass special
  // characters through url_encode first.
  Ids listed(const std::string& query, const char* route = "/sellOrder/listV34") {
    TJson reply = get(std::string(route) + (query.empty() ? "" : "?" + query));
    Ids ids;
    // A good reply carries an explicit null error. The "?" default makes a reply without the key
    // fail here too, instead of passing as null.
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << query << " " << reply.dump();
    for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
    return ids;
  }
  // An order keyed by name, so that answers read as names.
  std::string order(const std::string& name, const Json& fields) {
    // Works on a copy because the id and, if absent, the time are filled in. Orders given no time
    // share day 1, so tests that depend on order set their own.
    Json record = fields;
    record["orderId"] = name;
    if (!record.contains("time")) record["time"] = day(1);
    return seed_order(record);
  }
  void contact(const std::string& id, const std::string& name, const std::string& phone, bool active = true) {
    insert("Contacts",
           {{"contactId", id}, {"shopId", session.shopId}, {"fullName", name}, {"phone", phone}, {"active", active}});
  }
};

// The keys in the order the reply must write them, since the test compares this with
// keys_in_order. Contact comes last, and contactId is not a key of the row itself.
const std::vector<std::string> kRowKeys = {"orderId",        "orderCode",
                                           "orderType",      "statusOfOrder",
                                           "time",           "addressToShip",
                                           "enableDelivery", "enableWholeSalePrice",
                                           "priceListId",    "productAmount",
                                           "netAmount",      "moneyPay",
                                           "trackingTime",   "deliveringTime",
                                           "receivedTime",   "cancelTime",
                                           "noteImages",     "note",
                                           "noProduct",      "noQuantity",
                                           "shippingStatus", "shippingData",
                                           "moneyDiscount",  "moneyPromotion",
                                           "transportFee",   "moneyFromCustomer",
                                           "promotionId",    "reminderId",
                                           "birthdayId",     "discountType",
                                           "discountValue",  "otherFee",
                                           "deskId",         "kindOfOrder",
                                           "returnLevel",    "source",
                                           "employeeId",     "moneyRedeem",
                                           "rewardPoint",    "redeemId",
                                           "redeemInfo",     "mapMarketingCamp",
                                           "moneyBirthday",  "moneyReminder",
                                           "metaInfo",       "appointmentTime",
                                           "subStatus",      "changeStatusTime",
                                           "extraInfo",      "optionOrderCode",
                                           "typeOfMoneyIds", "labelIds",
                                           "einvoiceStatus", "moneyVat",
                                           "Contact"};

// Sales of every status, a repair, a return and a rent, over three customers.
void seed_sales(ListShop& s) {
  // c1 is the one customer stored. The sale s2 names "gone", which has no row, and s4 names
  // nobody, so both ways to a null Contact are covered.
  s.contact("c1", "An", "0911111111");
  struct Sale {
    const char* id;
    int status;
    int day;
    double net, pay, products, quantity;
    const char* contact;
  };
  // The ids carry the status. The cancelled-looking amounts of s3 and s6 are large (1000 and
  // 2000), so a total that wrongly took them in would be far off. Days do not follow the statuses:
  // s3 is on day 5, after s5 on day 4.
  const Sale sales[] = {{"s1", 1, 1, 100, 0, 1, 2, "c1"},      {"s2", 2, 2, 200, 50, 2, 3, "gone"},
                        {"s4", 4, 3, 300, 300, 1, 1, nullptr}, {"s5", 5, 4, 400, 400, 3, 4, "c1"},
                        {"s3", 3, 5, 1000, 0, 5, 5, "c1"},     {"s6", 6, 6, 2000, 0, 5, 5, "c1"},
                        {"s5b", 5, 7, 1.5, 1.5, 1, 0.5, "c1"}, {"s7", 7, 8, 10, 0, 1, 1, "c1"}};
  for (const Sale& sale : sales) {
    s.order(sale.id, {{"statusOfOrder", sale.status},
                      {"time", day(sale.day)},
                      {"netAmount", sale.net},
                      {"moneyPay", sale.pay},
                      {"noProduct", sale.products},
                      {"noQuantity", sale.quantity},
                      {"contactId", sale.contact ? Json(sale.contact) : Json()}});
  }
  // These three are newer than all the sales, so they would lead the page if the kind were not
  // applied.
  s.order("r1", {{"kindOfOrder", 2}, {"statusOfOrder", 2}, {"contactId", "c1"}, {"time", day(9)}});
  s.order("ret", {{"kindOfOrder", -1}, {"statusOfOrder", 7}, {"contactId", "c1"}, {"time", day(10)}});
  s.order("rent", {{"kindOfOrder", 3}, {"statusOfOrder", 2}, {"contactId", "c1"}, {"time", day(11)}});
}

TEST(SellOrderListV34, FirstPageOfSalesWithCountersTotalsAndCustomers) {
  ListShop s;
  seed_sales(s);
  TJson reply = s.get("/sellOrder/listV34");
  ASSERT_EQ(keys_in_order(reply), (Ids{"error", "orders", "meta", "countData", "statisticInfo"}));
  Ids ids;
  for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
  // Newest first by time, from s7 on day 8 down to s1 on day 1. The sales of status 3 and 6 are
  // left off the page without a status in the query.
  EXPECT_EQ(ids, (Ids{"s7", "s5b", "s5", "s4", "s2", "s1"}));
  EXPECT_EQ(keys_in_order(reply["orders"][0]), kRowKeys);
  EXPECT_EQ(reply["orders"][2]["Contact"], (TJson{{"phone", "0911111111"}, {"fullName", "An"}, {"contactId", "c1"}}));
  EXPECT_EQ(reply["orders"][3]["Contact"], nullptr);  // no customer
  EXPECT_EQ(reply["orders"][4]["Contact"], nullptr);  // customer row gone
  // The "0" counter is the sum of the statuses the page shows: 1 + 1 + 1 + 2 for statuses 1, 2, 4
  // and 5, and 1 for status 7. Statuses 3 and 6 keep their own counters but do not add to it.
  EXPECT_EQ(reply["countData"], TJson::parse(R"({"0": 6, "5": 2, "4": 1, "6": 1, "2": 1, "1": 1, "3": 1, "7": 1})"));
  // JSON equality may overlook the order of keys, so it is checked apart: seven fixed counters
  // first, then the status outside them.
  EXPECT_EQ(keys_in_order(reply["countData"]), (Ids{"0", "5", "4", "6", "2", "1", "3", "7"}));
  // The count and the product totals cover all six listed sales, but the net amount covers
  // statuses 2, 4 and 5: 200 + 300 + 400 + 1.5 = 901.5, without the 100 of s1 and the 10 of s7.
  // The quantities, 2 + 3 + 1 + 4 + 0.5 + 1, give 11.5.
  EXPECT_EQ(reply["statisticInfo"], TJson::parse(R"({"count": 6, "totalNoProduct": 9, "totalNoQuantity": 11.5,
                                                    "totalNetAmount": 901.5, "totalMoneyPay": 751.5})"));
  EXPECT_EQ(reply["meta"], (TJson{{"total", 6}}));

  // One tab: its orders and its own group's totals; an unreadable status is
  // status 0 for the page (no rows) and the "0" counter for meta.
  TJson done = s.get("/sellOrder/listV34?statusOfOrder=5");
  // s5 and s5b. Their fractions show that the sums are not cut to integers: 4 + 0.5 items and 400
  // + 1.5 in money.
  EXPECT_EQ(done["orders"].size(), 2u);
  EXPECT_EQ(done["statisticInfo"], TJson::parse(R"({"count": 2, "totalNoProduct": 4, "totalNoQuantity": 4.5,
                                                   "totalNetAmount": 401.5, "totalMoneyPay": 401.5})"));
  EXPECT_EQ(done["meta"], (TJson{{"total", 2}}));
  TJson odd = s.get("/sellOrder/listV34?statusOfOrder=abc");
  EXPECT_TRUE(odd["orders"].empty());
  EXPECT_EQ(odd["meta"], (TJson{{"total", 6}}));
  EXPECT_EQ(odd["statisticInfo"]["count"], 0);
  EXPECT_EQ(s.listed("statusOfOrder=0"), s.listed(""));
  // Asking for status 6 by name lists it, though the default page leaves it out.
  EXPECT_EQ(s.listed("statusOfOrder=6"), (Ids{"s6"}));
  EXPECT_EQ(s.get("/sellOrder/listV34?statusOfOrder=9")["meta"], nullptr);  // no such counter

  // Asks through the server itself instead of the shop's own get, so the request carries no
  // session.
  EXPECT_EQ(s.server->get("/sellOrder/listV34"), (TJson{{"error", "not auth"}}));
}

// The counters of statuses outside the tabs follow the order in which each
// status's first order was stored, not the statuses' own order, also after
// the orders have changed status.
TEST(SellOrderListV34, CountersOutsideTheTabsComeInStoredOrder) {
  ListShop s;
  // Status 9 is stored before 8, so sorting the extra counters by status in either direction
  // cannot be told from storage order here alone; the second half adds status 7 to settle it.
  s.order("n9", {{"statusOfOrder", 9}, {"time", day(1)}});
  s.order("n8", {{"statusOfOrder", 8}, {"time", day(2)}});
  s.order("n1", {{"statusOfOrder", 1}, {"time", day(3)}});
  EXPECT_EQ(keys_in_order(s.get("/sellOrder/listV34")["countData"]), (Ids{"0", "5", "4", "6", "2", "1", "3", "9", "8"}));
  s.order("n7", {{"statusOfOrder", 7}, {"time", day(4)}});
  // n9 was the one order of status 9, so that counter must disappear while "1" grows to 2. The
  // extra counters left are 8, stored second, and 7, stored last.
  ASSERT_TRUE(open_server_db(*s.server).exec("UPDATE SellOrders SET statusOfOrder = 1 WHERE orderId = 'n9'"));
  TJson reply = s.get("/sellOrder/listV34");
  EXPECT_EQ(keys_in_order(reply["countData"]), (Ids{"0", "5", "4", "6", "2", "1", "3", "8", "7"}));
  EXPECT_EQ(reply["countData"]["1"], 2);
}

TEST(SellOrderListV34, KindAndContactChooseTheOrders) {
  ListShop s;
  seed_sales(s);
  // A customer's orders: sales, repairs and returns (no rents), no Contact.
  TJson mine = s.get("/sellOrder/listV34?contactId=c1");
  Ids ids;
  for (const TJson& row : mine["orders"]) {
    ids.push_back(row["orderId"]);
    EXPECT_FALSE(row.contains("Contact"));
    EXPECT_FALSE(row.contains("contactId"));
  }
  // The customer's orders by time, from the return on day 10 to s1 on day 1. The rent of day 11 is
  // missing, and so are s3 and s6, whose statuses stay off the page here as well.
  EXPECT_EQ(ids, (Ids{"ret", "r1", "s7", "s5b", "s5", "s1"}));
  // With a contact the counters are an empty object, while meta and statisticInfo are null; a
  // client must cope with both forms.
  EXPECT_EQ(mine["countData"], TJson::object());
  EXPECT_EQ(mine["meta"], nullptr);
  EXPECT_EQ(mine["statisticInfo"], nullptr);
  EXPECT_EQ(s.listed("contactId=c1&kindOfOrder=2"), (Ids{"r1"}));
  EXPECT_EQ(s.listed("contactId=&kindOfOrder=abc"), s.listed(""));  // empty contact, unreadable kind: sales
  // Naming the kind brings up returns without a contact, which the default list does not show.
  EXPECT_EQ(s.listed("kindOfOrder=-1"), (Ids{"ret"}));
  EXPECT_EQ(s.get("/sellOrder/listV34?kindOfOrder=3")["countData"], TJson::object());
}

TEST(SellOrderListV34, RepairCountersFollowStatusAndSubStatus) {
  ListShop s;
  // Net amounts double from 10 to 640, with d's 1 as the exception, so a total tells which repairs
  // went into it.
  struct Repair {
    const char* id;
    int status, sub;
    double net, pay;
  };
  const Repair repairs[] = {{"a", 1, 0, 10, 0},  {"b", 4, 0, 20, 5},    {"c", 4, 111, 40, 40}, {"d", 4, 111, 1, 1},
                            {"e", 5, 3, 80, 80}, {"f", 6, 111, 160, 0}, {"g", 2, 0, 320, 0},   {"h", 3, 0, 640, 0}};
  int d = 1;
  // Times rise in table order, so pages come back in reverse: h is the newest and a the oldest.
  for (const Repair& r : repairs)
    s.order(r.id, {{"kindOfOrder", 2},
                   {"statusOfOrder", r.status},
                   {"subStatus", r.sub},
                   {"netAmount", r.net},
                   {"moneyPay", r.pay},
                   {"time", day(d++)}});
  TJson all = s.get("/sellOrder/listV34?kindOfOrder=2");
  // Keys are the status followed by the subStatus. Just status 4 is seen split by 111: b counts
  // under "40", c and d under "4111". For the others the subStatus does not move the order: e with
  // 3 counts under "50", and f with 111 under "60", leaving "6111" at 0. "10" and "30" are null
  // although a and h hold those statuses.
  EXPECT_EQ(all["countData"], TJson::parse(R"({"00": 8, "50": 1, "5111": 0, "40": 1, "4111": 2, "60": 1, "6111": 0,
                                               "20": 1, "10": null, "30": null})"));
  // The count takes all eight, but the net amount takes statuses 2, 4 and 5: 20 + 40 + 1 + 80 +
  // 320 = 461. The payments are 5 + 40 + 1 + 80 = 126.
  EXPECT_EQ(all["statisticInfo"], TJson::parse(R"({"count": 8, "totalNetAmount": 461, "totalMoneyPay": 126})"));
  EXPECT_EQ(all["meta"], (TJson{{"total", 8}}));
  EXPECT_EQ(all["orders"].size(), 6u);  // 3 and 6 are left off the page, not off "00"

  struct Tab {
    const char* query;
    Ids page;
    const char* info;
    TJson meta;
  };
  // Page, totals and meta are chosen separately. For status 4 without a subStatus the page shows
  // b, c and d, while meta reads the "40" counter, which is 1. The text "undefined" acts like no
  // subStatus. Status 1 has a null counter and so a null meta. A subStatus without a status does
  // not narrow the page.
  const Tab tabs[] = {
      {"statusOfOrder=4", {"d", "c", "b"}, R"({"count": 0, "totalNetAmount": 0, "totalMoneyPay": 0})", {{"total", 1}}},
      {"statusOfOrder=4&subStatus=111",
       {"d", "c"},
       R"({"count": 2, "totalNetAmount": 41, "totalMoneyPay": 41})",
       {{"total", 2}}},
      {"statusOfOrder=4&subStatus=undefined",
       {"d", "c", "b"},
       R"({"count": 0, "totalNetAmount": 0,
       "totalMoneyPay": 0})",
       {{"total", 1}}},
      {"statusOfOrder=6", {"f"}, R"({"count": 1, "totalNetAmount": 160, "totalMoneyPay": 0})", {{"total", 1}}},
      {"statusOfOrder=1", {"a"}, R"({"count": 0, "totalNetAmount": 0, "totalMoneyPay": 0})", nullptr},
      {"subStatus=111",
       {"g", "e", "d", "c", "b", "a"},
       R"({"count": 0, "totalNetAmount": 0, "totalMoneyPay": 0})",
       nullptr},
  };
  for (const Tab& tab : tabs) {
    TJson reply = s.get(std::string("/sellOrder/listV34?kindOfOrder=2&") + tab.query);
    Ids ids;
    for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
    EXPECT_EQ(ids, tab.page) << tab.query;
    EXPECT_EQ(reply["statisticInfo"], TJson::parse(tab.info)) << tab.query;
    EXPECT_EQ(reply["meta"], tab.meta) << tab.query;
  }
}

TEST(SellOrderListV34, PagesAndSortOrder) {
  ListShop s;
  {
    DbConn conn = open_server_db(*s.server);
    for (int i = 1; i <= 25; ++i) {
      // The two times run against each other: o101 has the earliest time and the latest
      // changeStatusTime, day 25. Whichever column a list sorts on therefore shows in its first
      // row.
      ASSERT_TRUE(insert_row(conn, "SellOrders",
                             {{"orderId", "o" + std::to_string(100 + i)},
                              {"shopId", s.session.shopId},
                              {"kindOfOrder", 1},
                              {"statusOfOrder", 2},
                              {"time", day(i)},
                              {"changeStatusTime", day(26 - i)},
                              {"netAmount", i % 5}}));
    }
  }
  // 25 orders at 20 a page leave five for page 2, o105 down to o101. The counters, totals and meta
  // come with the first page and are null after it.
  TJson second = s.get("/sellOrder/listV34?page=2");
  EXPECT_EQ(second["orders"].size(), 5u);
  EXPECT_EQ(second["orders"][0]["orderId"], "o105");
  EXPECT_EQ(second["meta"], nullptr);
  EXPECT_EQ(second["countData"], nullptr);
  EXPECT_EQ(second["statisticInfo"], nullptr);
  // Zero, negative, unreadable, decimal and overflowing page numbers all fall back to page 1,
  // recognised by its 20 rows and its meta.
  for (const char* first : {"page=1", "page=0", "page=-4", "page=abc", "page=2.0", "page=99999999999999999999"}) {
    TJson reply = s.get(std::string("/sellOrder/listV34?") + first);
    EXPECT_EQ(reply["orders"].size(), 20u) << first;
    EXPECT_EQ(reply["meta"], (TJson{{"total", 25}})) << first;
  }
  // Numbers that fit in 64 bits but whose offset does not. With 20 rows a page, 461168601842738792
  // is the first page past the limit: 461168601842738791 * 20 = 9223372036854775820, which is 13
  // above the largest value. The reply must still come without an error.
  for (const char* far : {"page=9223372036854775807", "page=-9223372036854775808", "page=461168601842738792"}) {
    TJson reply = s.get(std::string("/sellOrder/listV34?") + far);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << far;
    // The minus sign tells the cases apart: the negative page is read as the first and has 20
    // rows, the huge ones lie beyond the orders and have none.
    EXPECT_EQ(reply["orders"].size(), std::string(far).find('-') != std::string::npos ? 20u : 0u) << far;
  }

  auto first_three = [&](const std::string& query) {
    Ids ids = s.listed(query);
    // If fewer than three ids came back, resize would pad with empty strings, and the comparison
    // would fail instead of reading past the end.
    ids.resize(3);
    return ids;
  };
  EXPECT_EQ(first_three("sortType=DESC"), (Ids{"o125", "o124", "o123"}));
  // The value must be exactly "DESC" to sort downwards; another text such as "descending" sorts
  // upwards. Leaving sortType out sorts downwards, as the sortBy cases below show.
  EXPECT_EQ(first_three("sortType=descending"), (Ids{"o101", "o102", "o103"}));
  EXPECT_EQ(first_three("sortType=asc"), (Ids{"o101", "o102", "o103"}));
  EXPECT_EQ(first_three("sortBy=netAmount&sortType=asc"), (Ids{"o105", "o110", "o115"}));  // 0s, then by time
  EXPECT_EQ(first_three("sortBy=nothing"), (Ids{"o125", "o124", "o123"}));
  EXPECT_EQ(first_three("sortBy=addressToShip"), (Ids{"o125", "o124", "o123"}));  // no column to sort on
  // A filter without timeType puts the time column on changeStatusTime.
  EXPECT_EQ(first_three("sortBy=time&filter=" + url_encode("{}")), (Ids{"o101", "o102", "o103"}));
  EXPECT_EQ(first_three("filter=" + url_encode(R"({"timeType": "created"})")), (Ids{"o125", "o124", "o123"}));
}

TEST(SellOrderListV34, SearchTextAndPhoneForms) {
  ListShop s;
  // The number is stored with its leading 0, so a form starting with +84, 0084 or 84 matches only
  // after being rewritten to 0912345678.
  s.order("phone", {{"statusOfOrder", 1}, {"time", day(1)}, {"textSearch", "hd001 0912345678 nguyen van a"}});
  // Holds "+84 12" literally, which is found only if that short text is not rewritten as a phone
  // number.
  s.order("spaced", {{"statusOfOrder", 1}, {"time", day(2)}, {"textSearch", "hd002 +84 12 ab"}});
  struct Case {
    const char* text;
    Ids ids;
  };
  // Surrounding spaces are dropped from a phone number but kept in other text: " ab " finds
  // nothing because the stored text ends right after "ab". In "12%" the percent sign is an
  // ordinary character; as a wildcard it would match both orders, since each holds "12".
  const Case cases[] = {
      {"0912345678", {"phone"}},
      {"+84 912-345.678", {"phone"}},
      {"0084912345678", {"phone"}},
      {"84912345678", {"phone"}},
      {"(091) 234 5678", {"phone"}},
      {" 0912345678 ", {"phone"}},
      {"+84 12", {"spaced"}},  // too short for a phone: searched as written
      {"VAN A", {"phone"}},
      {"n", {"spaced", "phone"}},  // one character: no text condition
      {"ab", {"spaced"}},
      {" ab ", {}},  // searched with its spaces
      {"12%", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.listed("textSearch=" + url_encode(c.text)), c.ids) << c.text;
  }
}

TEST(SellOrderListV34, FilterObjectReplacesTheDefault) {
  ListShop s;
  // The four orders have rising times and falling changeStatusTimes, so each time column gives the
  // opposite order. This one is the bare case: no offer, label, payment or appointment.
  s.order("plain", {{"statusOfOrder", 1},
                    {"time", day(1)},
                    {"changeStatusTime", day(9)},
                    {"netAmount", 100},
                    {"employeeId", "e1"},
                    {"source", 2},
                    {"orderType", 1},
                    {"einvoiceStatus", 0}});
  // Paid in full (100 of 100), with a discount as its offer. It alone has a label, products and
  // money types, so filters on those must return just this order.
  s.order("offer", {{"statusOfOrder", 2},
                    {"time", day(2)},
                    {"changeStatusTime", day(8)},
                    {"netAmount", 100},
                    {"moneyPay", 100},
                    {"discountValue", 5},
                    {"labelIds", {"l1"}},
                    {"productIds", {"p1"}},
                    {"typeOfMoneyIds", {"cash"}},
                    {"employeeId", "e2"},
                    {"orderType", 2},
                    {"einvoiceStatus", 1}});
  // Partly paid, 40 of 100, which is the "APart" case. Its appointment in 2020 has passed and its
  // status is 4, so it counts as expired.
  s.order("promo", {{"statusOfOrder", 4},
                    {"time", day(3)},
                    {"changeStatusTime", day(7)},
                    {"netAmount", 100},
                    {"moneyPay", 40},
                    {"promotionId", "pr"},
                    {"appointmentTime", "2020-01-01T00:00:00.000Z"}});
  // A net amount of 0 counts as completed although nothing was paid. The appointment lies far
  // ahead, yet with status 5 it is "done" and not "waiting".
  s.order("later", {{"statusOfOrder", 5},
                    {"time", day(4)},
                    {"changeStatusTime", day(6)},
                    {"netAmount", 0},
                    {"redeemId", "rd"},
                    {"appointmentTime", "2999-01-01T00:00:00.000Z"}});
  auto with = [&](const std::string& filter) { return s.listed("filter=" + url_encode(filter)); };
  // The order of an unfiltered list, which a filter that is null, a list or broken JSON must also
  // give.
  const Ids by_time = {"later", "promo", "offer", "plain"};
  struct Case {
    const char* filter;
    Ids ids;
  };
  // Values within one list are alternatives: "cash" or "bank" finds the order paid in cash.
  // Unknown values in setOffer, paymentStatus or appointmentStatus lists match nothing instead of
  // being ignored. Given labels win over setLabel false, and a null setOffer switches offerValues
  // off. A time range needs both ends and a label other than "all"; here 2 to 3 January keeps
  // offer and promo.
  const Case cases[] = {
      {"null", by_time},
      {"[]", by_time},
      {"{bad", by_time},
      {"{}", {"plain", "offer", "promo", "later"}},  // by changeStatusTime
      {R"({"timeType": "created", "employee": ["e1"]})", {"plain"}},
      {R"({"timeType": "created", "source": [2]})", {"plain"}},
      {R"({"timeType": "created", "orderType": [2]})", {"offer"}},
      {R"({"timeType": "created", "einvoiceStatus": [1]})", {"offer"}},
      {R"({"timeType": "created", "typeOfMoneyIds": ["cash", "bank"]})", {"offer"}},
      {R"({"timeType": "created", "labels": ["l1"]})", {"offer"}},
      {R"({"timeType": "created", "setLabel": false})", {"later", "promo", "plain"}},
      {R"({"timeType": "created", "setLabel": false, "labels": ["l1"]})", {"offer"}},
      {R"({"timeType": "created", "productIds": ["p1", "p9"]})", {"offer"}},
      {R"({"timeType": "created", "setOffer": false})", {"plain"}},
      {R"({"timeType": "created", "setOffer": true, "offerValues": ["discount", "redeem"]})", {"later", "offer"}},
      {R"({"timeType": "created", "setOffer": true, "offerValues": ["bogus"]})", {}},
      {R"({"timeType": "created", "setOffer": null, "offerValues": ["discount"]})", by_time},
      {R"({"timeType": "created", "paymentStatus": ["Completed"]})", {"later", "offer"}},
      {R"({"timeType": "created", "paymentStatus": ["APart", "NotYet"]})", {"promo", "plain"}},
      {R"({"timeType": "created", "paymentStatus": ["bogus", 3]})", {}},
      {R"({"timeType": "created", "appointmentStatus": ["none"]})", {"offer", "plain"}},
      {R"({"timeType": "created", "appointmentStatus": ["expired", "waiting"]})", {"promo"}},
      {R"({"timeType": "created", "appointmentStatus": ["done"]})", {"later"}},
      {R"({"timeType": "created", "appointmentStatus": ["soon"]})", {}},
      {R"({"timeType": "created", "timeFilter": {"timeLabel": "custom", "startTime": "2025-01-02T00:00:00.000Z",
          "endTime": "2025-01-03T23:00:00.000Z"}})",
       {"promo", "offer"}},
      {R"({"timeType": "created", "timeFilter": {"timeLabel": "all", "startTime": "2025-01-02T00:00:00.000Z",
          "endTime": "2025-01-03T23:00:00.000Z"}})",
       by_time},
      {R"({"timeType": "created", "timeFilter": {"startTime": "2025-01-02T00:00:00.000Z"}})", by_time},
      {R"({"timeFilter": {"timeLabel": "x", "startTime": "2025-01-06T00:00:00.000Z",
          "endTime": "2025-01-07T23:00:00.000Z"}})",
       {"promo", "later"}},  // on changeStatusTime
  };
  for (const Case& c : cases) EXPECT_EQ(with(c.filter), c.ids) << c.filter;
  // The summary counts under the same filter.
  TJson reply = s.get("/sellOrder/listV34?filter=" + url_encode(R"({"timeType": "created", "setLabel": false})"));
  // Three of the four orders have no label. The labelled one is the sole order of status 2, so
  // that counter drops to 0 but stays in the reply.
  EXPECT_EQ(reply["countData"]["0"], 3);
  EXPECT_EQ(reply["countData"]["2"], 0);
}

TEST(SellOrderList, EarlierFormReadsFewerKeys) {
  ListShop s;
  seed_sales(s);
  // Moves the oldest sale's changeStatusTime far past the other days, so a range around day 20
  // tells which of the two time columns was read.
  s.set("SellOrders", "orderId", "s1", {{"changeStatusTime", day(20)}, {"textSearch", "hd an 0911111111"}});
  TJson reply = s.get("/sellOrder/list");
  ASSERT_EQ(keys_in_order(reply), (Ids{"error", "orders", "meta"}));
  // Unlike listV34, this route keeps statuses 3 and 6 in both the page and the total, so all eight
  // sales appear.
  EXPECT_EQ(reply["meta"], (TJson{{"total", 8}}));  // every status, sales only
  EXPECT_EQ(reply["orders"].size(), 8u);
  EXPECT_EQ(reply["orders"][0]["orderId"], "s7");
  // The last row is s1, the oldest by time; its late changeStatusTime does not move it. Contact
  // has two keys here, without the contactId that listV34 adds.
  EXPECT_EQ(reply["orders"][7]["Contact"], (TJson{{"phone", "0911111111"}, {"fullName", "An"}}));
  EXPECT_FALSE(reply["orders"][7].contains("contactId"));
  // A contact here opens the list to all kinds and statuses, including the rent and the sales s3
  // and s6 that listV34 leaves out.
  EXPECT_EQ(s.listed("contactId=c1", "/sellOrder/list"),
            (Ids{"rent", "ret", "r1", "s7", "s5b", "s6", "s3", "s5", "s1"}));
  // A status orders by changeStatusTime; the time range then reads it too.
  EXPECT_EQ(s.listed("statusOfOrder=1", "/sellOrder/list"), (Ids{"s1"}));
  EXPECT_EQ(s.listed("statusOfOrder=1&startTime=" + url_encode(day(19)) + "&endTime=" + url_encode(day(21)),
                     "/sellOrder/list"),
            (Ids{"s1"}));
  // Status 0 means no status, so the range reads time again. No sale has a time between days 19
  // and 21, and the list is empty.
  EXPECT_EQ(s.listed("statusOfOrder=0&startTime=" + url_encode(day(19)) + "&endTime=" + url_encode(day(21)),
                     "/sellOrder/list"),
            Ids{});
  EXPECT_EQ(s.listed("startTime=" + url_encode(day(1)), "/sellOrder/list").size(), 8u);  // one end: no range
  // The filter's keys beyond its four are not read.
  EXPECT_EQ(s.listed("filter=" + url_encode(R"({"setLabel": false, "labels": ["x"], "paymentStatus": ["NotYet"]})"),
                     "/sellOrder/list"),
            (Ids{"s7", "s6", "s3", "s1"}));
  // In listV34 this form would be rewritten to 0911111111, which s1's search text holds; here it
  // is searched as written and finds nothing.
  TJson searched = s.get("/sellOrder/list?textSearch=" + url_encode("+84911111111"));
  EXPECT_EQ(searched["orders"].size(), 0u);  // no phone rewriting here
  // A search text leaves meta null even on the first page, and so does any later page.
  EXPECT_EQ(s.get("/sellOrder/list?textSearch=an")["meta"], nullptr);
  EXPECT_EQ(s.get("/sellOrder/list?page=2")["meta"], nullptr);
}

// Orders of one time come latest stored first on every road to the page:
// plain, filtered, searched by each text path (trigram row ids, many
// matches, two letters), sorted by another field of equal values, in the
// earlier form; ascending the other way round. The covering indexes hold
// the status and the search text after the time, so the order must not
// follow those: it stays when they change.
TEST(SellOrderListV34, OrdersOfOneTimeComeLatestStoredFirst) {
  ListShop s;
  {
    // Older orders holding the text, enough for the many-matches path.
    DbConn conn = open_server_db(*s.server);
    // One transaction stores all of the older orders, so the server sees them together and the
    // inserts need no commit apiece.
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    for (int i = 0; i < kOrderTextFewMatches + 10; ++i) {
      char time[32];
      // One order a minute, moving to the next hour after 60 and the next day after 1440: i = 1500
      // gives 2 December, 01:00. All fall before the January orders and so come after them in a
      // descending list.
      std::snprintf(time, sizeof time, "2024-12-%02dT%02d:%02d:00.000Z", 1 + i / 1440 % 28, i / 60 % 24, i % 60);
      // The text starts with "khach", with no space before it. A search for " khach" therefore
      // skips these orders and finds just the six below, while "khach" finds them all.
      ASSERT_TRUE(insert_row(conn, "SellOrders",
                             {{"orderId", "f" + std::to_string(i)}, {"shopId", s.session.shopId}, {"kindOfOrder", 1},
                              {"statusOfOrder", 2}, {"time", time}, {"changeStatusTime", time}, {"netAmount", 100},
                              {"source", 2}, {"textSearch", "khach hang cu"}}));
    }
    ASSERT_TRUE(tx->commit());
  }
  struct Stored {
    const char* id;
    int status;
    const char* text;
  };
  // In the order stored; by (status, text) descending an index holds them t1, t4, t2, t3.
  const Stored stored[] = {{"t1", 5, "zz khach"}, {"t2", 1, "yy khach"}, {"t3", 1, "aa khach"}, {"t4", 4, "mm khach"}};
  // "old" and "new" enclose the four tied orders in time, one day before and one after. They show
  // that the time still decides first and the stored order settles ties alone.
  s.order("old", {{"time", day(2)}, {"changeStatusTime", day(2)}, {"netAmount", 100}, {"source", 2},
                  {"textSearch", "old khach"}});
  for (const Stored& o : stored)
    s.order(o.id, {{"statusOfOrder", o.status}, {"time", day(3)}, {"changeStatusTime", day(3)}, {"netAmount", 100},
                   {"source", 2}, {"textSearch", o.text}});
  s.order("new", {{"time", day(4)}, {"changeStatusTime", day(4)}, {"netAmount", 100}, {"source", 2},
                  {"textSearch", "new khach"}});
  // The tied orders appear as t4, t3, t2, t1, the reverse of how they were stored, which differs
  // from the index order t1, t4, t2, t3.
  const Ids newest = {"new", "t4", "t3", "t2", "t1", "old"};
  // A bare JSON member without braces, so that it can stand alone in a filter or follow timeType.
  // The range also shuts out the December orders, which would otherwise lead the ascending case.
  const std::string month = R"("timeFilter": {"timeLabel": "custom", "startTime": "2025-01-01T00:00:00.000Z",
                                "endTime": "2025-01-31T00:00:00.000Z"})";
  struct Case {
    std::string query;
    const char* route;
    Ids ids;
  };
  const Case cases[] = {
      {"", "/sellOrder/listV34", newest},
      {"filter=" + url_encode(R"({"timeType": "created", "source": [2]})"), "/sellOrder/listV34", newest},
      {"filter=" + url_encode("{" + month + "}"), "/sellOrder/listV34", newest},  // on changeStatusTime
      {"filter=" + url_encode(R"({"timeType": "created", )" + month + "}"), "/sellOrder/listV34", newest},
      {"textSearch=" + url_encode(" khach"), "/sellOrder/listV34", newest},  // few hold it
      {"textSearch=khach", "/sellOrder/listV34", newest},                    // many do
      {"textSearch=ch", "/sellOrder/listV34", newest},                       // two letters
      {"sortBy=netAmount", "/sellOrder/listV34", newest},                    // all of one amount
      {"sortType=asc&filter=" + url_encode(R"({"timeType": "created", )" + month + "}"), "/sellOrder/listV34",
       {"old", "t1", "t2", "t3", "t4", "new"}},
      {"", "/sellOrder/list", newest},
      {"textSearch=khach", "/sellOrder/list", newest},
  };
  auto check_all = [&](const char* when) {
    for (const Case& c : cases) {
      Ids ids = s.listed(c.query, c.route);
      // The December orders fill the rest of many pages, so only the head is compared. A list
      // shorter than expected is left as it is and fails.
      if (ids.size() > c.ids.size()) ids.resize(c.ids.size());
      EXPECT_EQ(ids, c.ids) << when << ": " << c.route << "?" << c.query;
    }
  };
  check_all("as stored");
  // The changes reshuffle the index: by status and text descending the four now stand t2, t4, t1,
  // t3. Each text still holds " khach", so the searches find the same orders and the expected
  // lists stay as they were.
  s.set("SellOrders", "orderId", "t1", {{"statusOfOrder", 1}});
  s.set("SellOrders", "orderId", "t2", {{"statusOfOrder", 5}, {"textSearch", "bb khach moi"}});
  s.set("SellOrders", "orderId", "t4", {{"textSearch", "aa khach"}});
  s.set("SellOrders", "orderId", "t3", {{"textSearch", "mm khach"}});
  check_all("after status and text changes");
}
}  // namespace
