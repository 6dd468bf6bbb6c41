// GET /rentOrder/listV34 through a real server, on rentals (and sales, which
// must never show) seeded straight into its database: the answer's keys, the
// status counters and totals, paging, sorting and a table of filter cases.
#include <gtest/gtest.h>

#include <algorithm>

#include "query_text.hpp"
#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

using Ids = std::vector<std::string>;

inline std::string jan(int d) {
  return "2025-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + "T10:00:00.000Z";
}

struct RentListShop : RentShop {
  // A rental keyed by name, made on the given day of January.
  void rent(const std::string& name, int status, int d, Json fields = Json::object()) {
    fields["orderId"] = name;
    fields["statusOfOrder"] = status;
    if (!fields.contains("time")) fields["time"] = jan(d);
    seed_rent(fields);
  }
  TJson list(const std::string& query) {
    TJson reply = get("/rentOrder/listV34" + (query.empty() ? "" : "?" + query));
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << query << " " << reply.dump();
    return reply;
  }
  Ids listed(const std::string& query) {
    const TJson reply = list(query);
    Ids ids;
    for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
    return ids;
  }
};

Json extra(Json amounts) {
  Json e = {{"depositHoldDatePays", Json::array()}, {"pickupPays", Json::array()}, {"arrayCashback", Json::array()}};
  for (auto it = amounts.begin(); it != amounts.end(); ++it) e[it.key()] = it.value();
  return e;
}

// One rental in each status beside sales in the same statuses: the sales
// never count, rejected and cancelled rentals count but are not listed.
TEST(RentList, FirstPageCountsTotalsAndKeys) {
  RentListShop s;
  s.rent("awaiting", 1, 1, {{"netAmount", 100}, {"moneyFromCustomer", 10}, {"noProduct", 1}, {"noQuantity", 2}});
  s.rent("held", 2, 2,
         {{"netAmount", 200}, {"moneyFromCustomer", 20}, {"extraInfo", extra({{"depositHoldDate", 50}})}});
  s.rent("held2", 2, 3, {{"netAmount", 0.5}, {"extraInfo", extra({})}});  // no depositHoldDate: counts 0
  s.rent("renting", 4, 4, {{"netAmount", 400}, {"extraInfo", extra({{"depositWarrant", 70}})}});
  s.rent("owed", 5, 5,
         {{"netAmount", 500}, {"returnLevel", 10}, {"extraInfo", extra({{"needReturnMoney", 90}, {"cashback", 30}})}});
  s.rent("settled", 5, 6,
         {{"netAmount", 600}, {"returnLevel", 0}, {"extraInfo", extra({{"needReturnMoney", 1000}, {"cashback", 0}})}});
  s.rent("rejected", 3, 7, {{"netAmount", 700}, {"noProduct", 4}});
  s.rent("cancelled", 6, 8, {{"netAmount", 800}});
  for (int status : {1, 2, 4, 5, 6}) s.seed_sale(status);

  TJson reply = s.list("");
  EXPECT_EQ(keys_in_order(reply), (std::vector<std::string>{"error", "orders", "meta", "countData", "statisticInfo"}));
  Ids ids;
  for (const TJson& row : reply["orders"]) ids.push_back(row["orderId"]);
  EXPECT_EQ(ids, (Ids{"settled", "owed", "renting", "held2", "held", "awaiting"}));
  const TJson& first = reply["orders"][0];
  EXPECT_EQ(keys_in_order(first).back(), "Contact");
  EXPECT_EQ(first["Contact"], (TJson{{"phone", "0911000001"}, {"fullName", "Khách Lan"}, {"contactId", s.customer}}));
  EXPECT_EQ(first["kindOfOrder"], 3);
  EXPECT_EQ(reply["meta"], (TJson{{"total", 6}}));
  EXPECT_EQ(reply["countData"].dump(), R"({"0":6,"5":2,"4":1,"6":1,"2":2,"1":1,"3":1})");
  EXPECT_EQ(reply["statisticInfo"].dump(),
            R"({"count":8,"totalNoProduct":5,"totalNoQuantity":2,"totalNetAmount":1700.5,)"
            R"("totalMoneyFromCustomer":20,"depositHoldDate":50,"depositWarrant":70,"depositCashback":60})");

  // A chosen status: its rentals, its tab's total, its own sums.
  reply = s.list("statusOfOrder=5");
  EXPECT_EQ(reply["orders"].size(), 2u);
  EXPECT_EQ(reply["meta"], (TJson{{"total", 2}}));
  EXPECT_EQ(reply["countData"]["0"], 6);  // the counters ignore the status
  EXPECT_EQ(reply["statisticInfo"].dump(),
            R"({"count":2,"totalNoProduct":0,"totalNoQuantity":0,"totalNetAmount":1100,)"
            R"("totalMoneyFromCustomer":0,"depositHoldDate":0,"depositWarrant":0,"depositCashback":60})");
  EXPECT_EQ(s.listed("statusOfOrder=3"), (Ids{"rejected"}));
  EXPECT_EQ(s.list("statusOfOrder=3")["meta"], (TJson{{"total", 1}}));

  // A status no rental has: empty, no counter for it, meta null, totals 0.
  reply = s.list("statusOfOrder=9");
  EXPECT_TRUE(reply["orders"].empty());
  EXPECT_FALSE(reply["countData"].contains("9"));
  EXPECT_EQ(reply["meta"], nullptr);
  EXPECT_EQ(reply["statisticInfo"]["count"], 0);
  EXPECT_EQ(reply["statisticInfo"]["totalNetAmount"], 0);
  for (const char* none : {"statusOfOrder=0", "statusOfOrder=", "statusOfOrder=abc"})
    EXPECT_EQ(s.listed(none).size(), 6u) << none;
}

// Twenty a page; later pages carry no summary; huge, zero, negative and
// unreadable pages neither overflow nor fail.
TEST(RentList, Pages) {
  RentListShop s;
  for (int d = 1; d <= 25; ++d) s.rent("r" + std::to_string(100 + d), 2, d);
  TJson second = s.list("page=2");
  EXPECT_EQ(second["orders"].size(), 5u);
  EXPECT_EQ(second["orders"][0]["orderId"], "r105");
  for (const char* key : {"meta", "countData", "statisticInfo"}) EXPECT_EQ(second[key], nullptr) << key;
  EXPECT_TRUE(s.list("page=9223372036854775807")["orders"].empty());
  EXPECT_TRUE(s.list("page=4611686018427387904")["orders"].empty());
  for (const char* first : {"page=0", "page=-3", "page=abc", "page=1"}) {
    TJson reply = s.list(first);
    EXPECT_EQ(reply["orders"][0]["orderId"], "r125") << first;
    EXPECT_EQ(reply["meta"], (TJson{{"total", 25}})) << first;
  }
}

TEST(RentList, Sorting) {
  RentListShop s;
  s.rent("a", 2, 1, {{"netAmount", 300}, {"changeStatusTime", jan(9)}});
  s.rent("b", 2, 2, {{"netAmount", 100}, {"changeStatusTime", jan(7)}});
  s.rent("c", 2, 3, {{"netAmount", 100}, {"changeStatusTime", jan(8)}});
  EXPECT_EQ(s.listed(""), (Ids{"c", "b", "a"}));
  EXPECT_EQ(s.listed("sortType=DESC"), (Ids{"c", "b", "a"}));
  EXPECT_EQ(s.listed("sortType="), (Ids{"c", "b", "a"}));
  EXPECT_EQ(s.listed("sortType=asc"), (Ids{"a", "b", "c"}));
  EXPECT_EQ(s.listed("sortType=up"), (Ids{"a", "b", "c"}));
  EXPECT_EQ(s.listed("sortBy=netAmount&sortType=asc"), (Ids{"b", "c", "a"}));  // then by time
  EXPECT_EQ(s.listed("sortBy=nosuchfield"), (Ids{"c", "b", "a"}));
  EXPECT_EQ(s.listed("sortBy=netamount&sortType=asc"), (Ids{"a", "b", "c"}));  // names compare exactly
  // A filter without timeType sorts by changeStatusTime.
  EXPECT_EQ(s.listed("filter=" + url_encode("{}")), (Ids{"a", "c", "b"}));
}

TEST(RentList, FilterCases) {
  RentListShop s;
  const std::string other = s.add_supplier("Khách Minh", "0922000002");
  s.rent("phone", 2, 1,
         {{"textSearch", "ct-aaa 0912345678 lan"},
          {"deliveringTime", jan(10)},
          {"appointmentTime", jan(12)},
          {"labelIds", {"L1"}},
          {"discountValue", 5}});
  s.rent("minh", 4, 2,
         {{"contactId", other},
          {"textSearch", "ct-bbb (028) 3812-3456 minh"},
          {"deliveringTime", jan(3)},
          {"appointmentTime", jan(5)},
          {"employeeId", "E2"},
          {"einvoiceStatus", 2}});
  s.rent("back", 5, 3, {{"returnLevel", 11}, {"deliveringTime", jan(20)}, {"appointmentTime", jan(25)}});
  s.rent("full", 5, 4, {{"returnLevel", 0}});
  s.seed_sale(2);

  auto range = [](const char* type, int from, int to) {
    Json f = {{"timeFilter", {{"timeLabel", "custom"}, {"startTime", jan(from)}, {"endTime", jan(to)}}}};
    if (type) f["timeType"] = type;
    return "filter=" + url_encode(f.dump());
  };
  auto filter = [](const Json& f) { return "filter=" + url_encode(f.dump()); };
  struct Case {
    std::string query;
    Ids ids;
  };
  const std::vector<Case> cases = {
      {"textSearch=" + url_encode(" 091 234.56-78 "), {"phone"}},
      {"textSearch=" + url_encode("+84 912345678"), {"phone"}},
      {"textSearch=0084912345678", {"phone"}},
      {"textSearch=84912345678", {"phone"}},
      {"textSearch=" + url_encode("(028) 3812-3456"), {"minh"}},  // no phone form: searched as typed
      {"textSearch=" + url_encode("+8491234"), {}},
      {"textSearch=l", {"full", "back", "minh", "phone"}},  // one letter: no search
      {"textSearch=" + url_encode(" lan"), {"phone"}},
      {"contactId=" + other, {"minh"}},
      {range("time", 9, 10), {"phone"}},
      {range("created", 2, 3), {"back", "minh"}},
      {range("rentRange", 4, 11), {"phone", "minh"}},
      {range("appointmentTime", 24, 25), {"back"}},
      {range(nullptr, 1, 31), {}},  // changeStatusTime, never set here
      {filter({{"timeFilter", {{"timeLabel", "all"}, {"startTime", jan(9)}, {"endTime", jan(10)}}}}),
       {"full", "back", "minh", "phone"}},
      {filter({{"timeFilter", {{"timeLabel", "custom"}, {"startTime", jan(9)}}}}), {"full", "back", "minh", "phone"}},
      {filter({{"labels", {"L1"}}}), {"phone"}},
      {filter({{"setLabel", false}, {"labels", Json::array()}}), {"full", "back", "minh"}},
      {filter({{"setLabel", 0}}), {"full", "back", "minh", "phone"}},
      {filter({{"employee", {"E2"}}}), {"minh"}},
      {filter({{"einvoiceStatus", {2}}}), {"minh"}},
      {filter({{"setOffer", false}, {"offerValues", {"discount"}}}), {"full", "back", "minh"}},
      {filter({{"setOffer", true}, {"offerValues", {"discount", "discount"}}}), {"phone"}},
      {filter({{"setOffer", true}, {"offerValues", {"gift"}}}), {}},  // an empty OR matches nothing
      {filter({{"expiredStatus", {"expiredReturn"}}, {"timeCheckExpired", jan(6)}}), {"minh"}},
      {filter({{"expiredStatus", {"expiredPickup"}}}), {"phone"}},  // against the start of today
      {filter({{"cashbackStatus", {"full", "apart"}}}), {"full", "back"}},
      {filter({{"cashbackStatus", {"none"}}}), {}},
      {"filter=" + url_encode(R"({"labels":["L1"]} x)"), {"full", "back", "minh", "phone"}},  // not JSON: default
      {"filter=" + url_encode(R"([1])"), {"full", "back", "minh", "phone"}},
  };
  for (const Case& c : cases) {  // the sets only: several cases sort by a column left null
    Ids got = s.listed(c.query), want = c.ids;
    std::ranges::sort(got);
    std::ranges::sort(want);
    EXPECT_EQ(got, want) << c.query;
  }

  // With a contactId the orders carry no Contact; a vanished contact is null.
  EXPECT_FALSE(s.list("contactId=" + other)["orders"][0].contains("Contact"));
  s.update("SellOrders", {{"contactId", "gone"}}, {StoreFilter::Eq("orderId", "full")});
  EXPECT_EQ(s.list("")["orders"][0]["Contact"], nullptr);
}


// Rentals of one time come latest stored first, plain, filtered and
// searched, and keep their order when a status or a search text changes
// (the covering index holds both after the time); ascending the other way.
TEST(RentList, RentalsOfOneTimeComeLatestStoredFirst) {
  RentListShop s;
  s.rent("old", 2, 1, {{"textSearch", "ct-old lan"}});
  const std::pair<const char*, int> stored[] = {{"a", 5}, {"b", 1}, {"c", 4}, {"d", 2}};
  for (const auto& [id, status] : stored)
    s.rent(id, status, 2, {{"textSearch", std::string(id) == "a" ? "zz lan" : "aa lan " + std::string(id)}});
  s.rent("new", 2, 3, {{"textSearch", "ct-new lan"}});
  const Ids newest = {"new", "d", "c", "b", "a", "old"};
  const std::string month =
      url_encode(Json{{"timeType", "created"},
                      {"timeFilter", {{"timeLabel", "custom"}, {"startTime", jan(1)}, {"endTime", jan(31)}}}}
                     .dump());
  const std::pair<std::string, Ids> cases[] = {
      {"", newest},
      {"filter=" + month, newest},
      {"textSearch=lan", newest},
      {"textSearch=" + url_encode(" lan"), newest},
      {"textSearch=an", newest},
      {"sortBy=netAmount", newest},
      {"sortType=asc", {"old", "a", "b", "c", "d", "new"}},
  };
  auto check_all = [&](const char* when) {
    for (const auto& [query, ids] : cases) EXPECT_EQ(s.listed(query), ids) << when << ": " << query;
  };
  check_all("as stored");
  s.update("SellOrders", {{"statusOfOrder", 5}}, {StoreFilter::Eq("orderId", "b")});
  s.update("SellOrders", {{"textSearch", "zz lan c"}}, {StoreFilter::Eq("orderId", "c")});
  s.update("SellOrders", {{"statusOfOrder", 1}, {"textSearch", "bb lan"}}, {StoreFilter::Eq("orderId", "a")});
  check_all("after status and text changes");
}

}  // namespace
