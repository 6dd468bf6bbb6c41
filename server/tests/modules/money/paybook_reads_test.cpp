// The pay-book reads through HTTP: the list's query rules, type groups, sort
// orders and pages; a contact's live and open entries; the detail with its
// payments and retained-change source; the journal with its count.
#include <fmt/format.h>

#include "db_fixture.hpp"
#include "modules/money/paybook_entries.hpp"
#include "modules/money/paybook_reads.hpp"
#include "paybook_fixture.hpp"
#include "query_plan.hpp"

namespace mirel::test {
namespace {

std::string day_time(int day, int hour = 3) { return fmt::format("2024-05-{:02}T{:02}:00:00.000Z", day, hour); }

std::vector<std::string> ids_of(const TJson& reply, const char* key = "paybooks") {
  std::vector<std::string> ids;
  for (const TJson& row : reply.value(key, TJson::array())) ids.push_back(row.value("payBookId", ""));
  return ids;
}

TEST(PayBookReads, ListQueryRulesAndTypeGroups) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string owed = shop.seed_entry(c, 1, 30, day_time(1));
  std::string owed_paid = shop.seed_entry(c, 1, 40, day_time(2), {{"remain", 0}});
  std::string debt = shop.seed_entry(c, 2, 50, day_time(3), {{"aliveStatus", 0}});
  std::string payment = shop.seed_entry(c, 22, 10, day_time(4), {{"remain", nullptr}});
  std::string orphan = shop.seed_entry("gone", 2, 20, day_time(5));
  // Descending terms put nulls first: the payment's null remain leads.
  struct Case {
    const char* query;
    std::vector<std::string> ids;
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {"", {payment, debt, owed, orphan, owed_paid}},
      {"?type=1", {owed, owed_paid}},
      {"?type=5.9", {debt, orphan}},
      {"?type=6", {owed}},
      {"?type=11", {payment, debt, owed, orphan, owed_paid}},
      {"?sortBy=time&sortType=ASC", {owed, owed_paid, debt, payment, orphan}},
      {"?sortBy=time", {payment, debt, owed, orphan, owed_paid}},
      {"?sortBy=remain&sortType=ASC", {owed_paid, orphan, owed, debt, payment}},
      {"?sortBy=createdAt&sortType=ASC", {}, true},
      {"?sortBy=time&sortType=asc", {}, true},
      {"?sortBy=", {}, true},
      {"?type=abc", {}, true},
      {"?startTime=yesterday", {}, true},
      {"?textSearch=%20%20&startTime=2030-01-01", {payment, debt, owed, orphan, owed_paid}},
  };
  for (const Case& k : cases) {
    TJson reply = shop.get(std::string("/paybook/list") + k.query);
    if (k.refused) {
      EXPECT_EQ(reply, kValidate) << k.query;
    } else {
      EXPECT_EQ(ids_of(reply), k.ids) << k.query;
    }
  }
  TJson all = shop.get("/paybook/list?sortBy=time&sortType=DESC");
  EXPECT_EQ(all["paybooks"][0]["Contact"], nullptr);  // orphan: no such contact
  EXPECT_EQ(all["paybooks"][1]["Contact"], TJson({{"phone", "0901234567"}, {"fullName", "An"}, {"contactId", c}}));
}

TEST(PayBookReads, ListPagesOfTwenty) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  for (int i = 0; i < 25; ++i) shop.seed_entry(c, 2, 100 - i, day_time(1));
  for (const char* page : {"", "?page=0", "?page=1", "?page=-4"})
    EXPECT_EQ(shop.get(std::string("/paybook/list") + page)["paybooks"].size(), 20u) << page;
  for (const char* page : {"?page=2", "?page=2.7"}) {
    TJson second = shop.get(std::string("/paybook/list") + page);
    ASSERT_EQ(second["paybooks"].size(), 5u) << page;
    EXPECT_EQ(second["paybooks"][0]["amount"], 80) << page;
  }
  // A page past any end is an empty list, not a refusal.
  TJson far = shop.get("/paybook/list?page=99999999999999999999");
  EXPECT_EQ(far["error"], nullptr) << far.dump();
  EXPECT_EQ(far["paybooks"], TJson::array()) << far.dump();
}

// Entries that tie on the asked order keep the order the list has always
// given them, on every page: by remain, nulls first, then by referFromId
// (nulls first) and as written; by time, as written in the direction of
// time.
TEST(PayBookReads, ListTiesKeepTheirOrderAcrossPages) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  auto entry = [&](int type, const Json& remain, const Json& reference, int day) {
    return shop.seed_entry(c, type, 50, day_time(day), {{"remain", remain}, {"referFromId", reference}});
  };
  const std::string e0 = entry(22, nullptr, nullptr, 1), e1 = entry(2, 50, "r2", 3), e2 = entry(2, 50, nullptr, 1),
                    e3 = entry(2, 50, "r1", 2), e4 = entry(2, 50, nullptr, 2), e5 = entry(2, 50, "r1", 1),
                    e6 = entry(1, 0, nullptr, 1), e7 = entry(22, nullptr, "r1", 2);
  std::vector<std::string> fillers;  // ties of e2 and e4, written after them
  for (int i = 0; i < 15; ++i) fillers.push_back(entry(2, 50, nullptr, 4));
  auto with_fillers = [&](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), fillers.begin(), fillers.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  auto listed = [&](const std::string& query) {
    std::vector<std::string> ids = ids_of(shop.get("/paybook/list?" + query));
    const std::vector<std::string> second = ids_of(shop.get("/paybook/list?page=2&" + query));
    EXPECT_EQ(ids.size(), std::min<std::size_t>(20, ids.size() + second.size())) << query;
    ids.insert(ids.end(), second.begin(), second.end());
    return ids;
  };
  EXPECT_EQ(listed(""), with_fillers({e0, e7, e2, e4}, {e3, e5, e1, e6}));
  EXPECT_EQ(listed("type=2"), with_fillers({e2, e4}, {e3, e5, e1}));
  EXPECT_EQ(listed("type=5"), with_fillers({e2, e4}, {e3, e5, e1}));
  EXPECT_EQ(listed("type=6"), std::vector<std::string>{});
  EXPECT_EQ(listed("sortBy=remain&sortType=DESC"), with_fillers({e7, e0}, {e1, e4, e3, e2, e5, e6}));
  EXPECT_EQ(listed("sortBy=remain&sortType=ASC"), with_fillers({e6}, {e1, e4, e3, e2, e5, e7, e0}));
  std::vector<std::string> newest(fillers.rbegin(), fillers.rend());
  for (const std::string& id : {e1, e7, e4, e3, e0, e5, e2, e6}) newest.push_back(id);
  EXPECT_EQ(listed("sortBy=time&sortType=DESC"), newest);
  std::vector<std::string> oldest = {e0, e2, e5, e6, e7, e3, e4, e1};
  oldest.insert(oldest.end(), fillers.begin(), fillers.end());
  EXPECT_EQ(listed("sortBy=time&sortType=ASC"), oldest);
}

// Every page of the list reads its entries' keys on an index that gives
// them in the list's order, sorting at most the entries that tie on its
// first terms: the orders by remain (with their type groups and open debts)
// on the list's own index by remain, alone where it holds every column the
// page needs; the order by time on (shopId, time).
TEST(PayBookReads, ListPagesReadTheirKeysOnTheIndex) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  const Session session{"shop-1", "owner-1"};
  struct Case {
    Json query;
    const char* index;
  };
  const Case cases[] = {
      {Json::object(), "SCAN PayBooks USING COVERING INDEX PayBooks_remain_referFromId_shopId_type"},
      {{{"type", 2}}, "SCAN PayBooks USING COVERING INDEX PayBooks_remain_referFromId_shopId_type"},
      {{{"type", 6}}, "SEARCH PayBooks USING COVERING INDEX PayBooks_remain_referFromId_shopId_type (remain>?)"},
      {{{"textSearch", "an"}}, "SCAN PayBooks USING INDEX PayBooks_remain_referFromId_shopId_type"},
      {{{"sortBy", "remain"}, {"sortType", "ASC"}}, "SCAN PayBooks USING INDEX PayBooks_remain_referFromId_shopId_type"},
      {{{"sortBy", "time"}, {"sortType", "DESC"}}, "SEARCH PayBooks USING INDEX PayBooks_shopId_time (shopId=?)"},
  };
  for (const Case& c : cases) {
    Json query = c.query;
    query["page"] = 100;
    TableStatements statements(db.conn, "PayBooks");
    ASSERT_TRUE(list_pay_books(db.conn, session, query)) << query.dump();
    const std::string keys = statements.starting_with("SELECT rowid FROM \"PayBooks\"");
    ASSERT_FALSE(keys.empty()) << query.dump();
    const std::string plan = query_plan(db.conn, keys);
    EXPECT_NE(plan.find(c.index), std::string::npos) << query.dump() << "\n" << plan;
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << query.dump() << "\n" << plan;
  }
}

// The list's index by remain is the list's alone: the reads of one
// contact's open debts (oldest first, ties in their index's order) keep
// their contact's index.
TEST(PayBookReads, OpenDebtsOfAContactKeepTheirIndex) {
  SyncedDb db(Json{{"shopId", "shop-1"}, {"shopName", "Shop"}});
  TableStatements statements(db.conn, "PayBooks");
  for (const std::optional<Json>& type : {std::optional<Json>(), std::optional<Json>(2)})
    ASSERT_TRUE(find_open_debts(db.conn, "shop-1", "contact-1", type));
  ASSERT_EQ(statements.sql().size(), 2u);
  for (const std::string& sql : statements.sql()) {
    const std::string plan = query_plan(db.conn, sql);
    EXPECT_NE(plan.find("INDEX PayBooks_shopId_contactId_time_createdAt_payBookId (shopId=? AND contactId=?)"),
              std::string::npos)
        << sql << "\n" << plan;
  }
}

TEST(PayBookReads, ContactEntries) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string older = shop.seed_entry(c, 2, 10, day_time(1));
  std::string newer = shop.seed_entry(c, 1, 10, day_time(2));
  std::string closed = shop.seed_entry(c, 2, 10, day_time(3), {{"aliveStatus", 0}});
  std::string tiny = shop.seed_entry(c, 2, 0.0000005, day_time(4));
  EXPECT_EQ(ids_of(shop.get("/paybook/listOfCustomer?contactId=" + c)), (std::vector{tiny, newer, older}));
  EXPECT_EQ(shop.get("/paybook/listOfCustomer"), kValidate);
  EXPECT_EQ(shop.get("/paybook/listOfCustomer?contactId="), kValidate);
  EXPECT_EQ(ids_of(shop.get("/paybook/remain?contactId=" + c)), (std::vector{older, newer}));
  EXPECT_EQ(ids_of(shop.get("/paybook/remain?contactId=" + c + "&type=2")), (std::vector{older}));
  EXPECT_EQ(shop.get("/paybook/remain?contactId=" + c + "&type=3"), kValidate);
  // The frame's required-parameter layer asks every /paybook/remain for a
  // contactId, so the open entries without a contact are never listed.
  EXPECT_EQ(shop.get("/paybook/remain")["error"], "validate");
}

TEST(PayBookReads, DetailWithPaymentsAndRetainedChangeSource) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string debt = shop.seed_entry(c, 2, 100, day_time(1));
  std::string live = shop.seed_entry(c, 22, 10, day_time(3), {{"payForIds", {debt}}});
  std::string closed = shop.seed_entry(c, 22, 10, day_time(2), {{"payForIds", {debt}}, {"aliveStatus", 0}});
  std::string credit = shop.seed_entry(c, 1, 20, day_time(1), {{"orderId", "O1"}});
  std::string repay = shop.seed_entry(c, 22, 30, day_time(1), {{"orderId", "O1"}, {"historyPay", {"kept"}}});
  std::string other = shop.seed_entry(c, 2, 5, day_time(1), {{"orderId", "O1"}});
  shop.insert(
      "SellOrders",
      {{"orderId", "O1"},
       {"shopId", shop.session.shopId},
       {"contactId", c},
       {"orderCode", "HD1"},
       {"optionOrderCode", "DH-01"},
       {"extraInfo", {{"retainedChange", {{"payBookId", credit}, {"debtPaymentId", repay}, {"status", "complete"}}}}}});
  TJson detail = shop.get("/paybook/detail/" + debt)["paybook"];
  EXPECT_EQ(ids_of(detail, "historyPay"), (std::vector{closed, live}));
  EXPECT_EQ(detail["Contact"]["fullName"], "An");
  EXPECT_FALSE(detail.contains("retainedChangeSource"));
  const TJson source = {{"orderId", "O1"}, {"orderCode", "DH-01"}, {"cashBookId", nullptr}, {"status", "complete"}};
  EXPECT_EQ(shop.get("/paybook/detail/" + credit)["paybook"]["retainedChangeSource"], source);
  TJson repayment = shop.get("/paybook/detail/" + repay)["paybook"];
  EXPECT_EQ(repayment["retainedChangeSource"], source);
  EXPECT_EQ(repayment["historyPay"], TJson({"kept"}));
  EXPECT_FALSE(shop.get("/paybook/detail/" + other)["paybook"].contains("retainedChangeSource"));
  EXPECT_EQ(shop.get("/paybook/detail/nope"), refusal("Không tồn tại khoản nợ"));
}

TEST(PayBookReads, RecordPagesLiveEntriesWithTheirCount) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  for (int i = 0; i < 45; ++i) shop.seed_entry(c, 2, 1, day_time(1 + i % 20));
  shop.seed_entry(c, 2, 1, day_time(10), {{"aliveStatus", 0}});
  TJson first = shop.get("/paybook/record");
  EXPECT_EQ(first["countTotal"], 45);
  EXPECT_EQ(first["paybooks"].size(), 20u);
  EXPECT_EQ(shop.get("/paybook/record?page=3")["paybooks"].size(), 5u);
  TJson past = shop.get("/paybook/record?page=9");
  EXPECT_EQ(past["paybooks"].size(), 0u);
  EXPECT_EQ(past["countTotal"], 45);
  EXPECT_EQ(shop.get("/paybook/record?requireCount=no")["countTotal"], nullptr);
  EXPECT_EQ(shop.get("/paybook/record?requireCount=No")["countTotal"], 45);
  EXPECT_EQ(shop.get("/paybook/record?requireCount="), kValidate);
  // A plain date starts at its UTC+7 midnight: 17:00Z the day before.
  TJson ranged = shop.get("/paybook/record?startTime=2024-05-19&endTime=2024-05-20");
  EXPECT_EQ(ranged["countTotal"], 2);
  EXPECT_EQ(shop.get("/paybook/record?startTime=2024-05-20&endTime=2024-05-19")["countTotal"], 0);
}

}  // namespace
}  // namespace mirel::test
