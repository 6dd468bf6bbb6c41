// The checks a cancel makes before it writes: the change time, the recalled
// goods still in stock and the treatment courses the order sold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/cancel_checks.hpp"
#include "sell_order_fixture.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Covers two helpers: change_time_from_body, which turns the body's time into UTC text, and
// ensure_change_after_last_status, which compares such a text with the order's stored
// changeStatusTime.
TEST(SellOrderCancelChecks, ChangeTimeFromBody) {
  // 10:00 at +07:00 is 03:00 in UTC, and the result always carries milliseconds here, the same
  // form the stored times have.
  EXPECT_EQ(change_time_from_body(Json{{"time", "2024-03-01T10:00:00+07:00"}}), "2024-03-01T03:00:00.000Z");
  // Read before the loop, so a body whose time cannot be used (0, words, missing, null) must yield
  // a time no earlier than this: the fallback is the current time, not an error or 1970.
  const std::int64_t before = get_now_millis();
  for (const Json& body : {Json{{"time", 0}}, Json{{"time", "soon"}}, Json::object(), Json{{"time", nullptr}}}) {
    const auto at = parse_time_text_millis(change_time_from_body(body));
    ASSERT_TRUE(at) << body.dump();
    EXPECT_GE(*at, before) << body.dump();
  }
  // The new time must be strictly later: the same instant is refused and one millisecond more is
  // enough. An order with no last time, or with an unreadable one, blocks nothing.
  const Json at_last = {{"changeStatusTime", "2024-01-01T00:00:00.000Z"}};
  EXPECT_FALSE(ensure_change_after_last_status(at_last, "2024-01-01T00:00:00.000Z"));
  EXPECT_TRUE(ensure_change_after_last_status(at_last, "2024-01-01T00:00:00.001Z"));
  EXPECT_TRUE(ensure_change_after_last_status(Json::object(), "1970-01-01T00:00:00.000Z"));
  EXPECT_TRUE(ensure_change_after_last_status(Json{{"changeStatusTime", "x"}}, "2000-01-01T00:00:00.000Z"));
}

TEST(SellOrderCancelChecks, RecallStock) {
  SellOrderShop shop;
  const std::string customer = shop.create_contact({{"fullName", "An"}});
  // enableInventory decides whether the stock counts at all, so a product with stock 0 can still
  // pass when it is not tracked.
  auto product = [&](double stock, bool tracked) {
    return shop
        .insert("Products", {{"shopId", shop.session.shopId}, {"noInventory", stock}, {"enableInventory", tracked}})
        .value("productId", "");
  };
  const std::string p = product(5, true);
  const std::string untracked = product(0, false);
  struct Case {
    std::vector<Json> debts;
    bool enough;
  };
  // A recalled-goods debt of one piece of p; the fields given replace these defaults, so each case
  // spells out just what matters to it.
  auto recall = [&](const Json& fields) {
    Json row = {{"type", 22}, {"productId", p}, {"amount", 1}};
    row.update(fields);
    return row;
  };
  // The stock of p is 5 throughout. A filled recallItems replaces the row's own product and
  // amount, so 99 is ignored and 2 is checked. Quantities of one product are summed, text
  // included: 3 and "3" make 6, which is over 5. Untracked and unknown products never block. The
  // last case sums across rows: a type 1 debt with accessToWareHouse adds its 3 to the recalled 3.
  const std::vector<Case> cases = {
      {{recall({{"amount", 5}, {"recallItems", Json::array()}})}, true},  // own product, equal to the stock
      {{recall({{"amount", 6}})}, false},
      {{recall({{"amount", 99}, {"recallItems", {{{"productId", p}, {"itemQuantity", 2}}}}})}, true},
      {{recall(
           {{"recallItems", {{{"productId", p}, {"itemQuantity", 3}}, {{"productId", p}, {"itemQuantity", "3"}}}}})},
       false},
      {{recall({{"productId", untracked}, {"amount", 50}})}, true},
      {{recall({{"productId", "gone"}, {"amount", 50}})}, true},
      {{Json{{"type", 1}, {"productId", p}, {"amount", 9}}}, true},  // not through the warehouse
      {{Json{{"type", 1}, {"productId", p}, {"amount", 3}, {"accessToWareHouse", true}}, recall({{"amount", 3}})},
       false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A new order for each case keeps the debts of earlier cases, which stay in the table, out of
    // the sum.
    const std::string order = shop.seed_order({{"contactId", customer}});
    for (Json debt : cases[i].debts) {
      debt.update(Json{{"shopId", shop.session.shopId},
                       {"contactId", customer},
                       {"referFromId", order},
                       {"referFromName", "Sell_Order"}});
      shop.insert("DebtGoods", debt);
    }
    DbConn conn = open_server_db(*shop.server);
    auto st = check_recall_stock_for_cancel(conn, shop.session.shopId, customer, order);
    EXPECT_EQ(st.has_value(), cases[i].enough) << i;
    if (!st) {
      EXPECT_EQ(st.error().code(), "CAN_NOT_CANCEL_WHEN_NOT_ENOUGH_RECALL_PRODUCT_TO_REFUND");
    }
  }
}

TEST(SellOrderCancelChecks, TreatmentsUnused) {
  SellOrderShop shop;
  const std::string customer = shop.create_contact({{"fullName", "An"}});
  const Json sold = {{"isTreatment", true}};
  struct Case {
    double used;
    std::vector<Json> lines;  // each {metaInfo, quantity, localComboId}
    bool unused;
  };
  auto use = [](const Json& meta, double quantity) { return Json{{"metaInfo", meta}, {"quantity", quantity}}; };
  const Json by_local = {{"useFromTreatment", true}, {"localLineIdOfTreatment", "L1"}};
  // The order's own use of its course is taken off quantityUsed. With 2 used and two lines of 1
  // nothing is left, so the course counts as unused; with 3 used, 1 was spent elsewhere and the
  // answer is false.
  const std::vector<Case> cases = {
      {2, {Json{{"localComboId", "L1"}, {"metaInfo", sold}}, use(by_local, 1), use(by_local, 1)}, true},
      {3, {Json{{"localComboId", "L1"}, {"metaInfo", sold}}, use(by_local, 1), use(by_local, 1)}, false},
      {0, {Json{{"localComboId", "L1"}, {"metaInfo", sold}}}, true},
      {1, {Json{{"localComboId", "L1"}, {"metaInfo", "x"}}}, true},  // no metaInfo object: ignored
      {4, {use(by_local, 1)}, true},                                 // a course the order only uses
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string order = shop.seed_order({{"contactId", customer}});
    shop.insert("CustomerTreatments", {{"shopId", shop.session.shopId},
                                       {"customerId", customer},
                                       {"orderId", order},
                                       {"localComboId", "L1"},
                                       {"quantityUsed", cases[i].used}});
    // The detail is handed over directly, with its SellLines inside, so the lines need no rows of
    // their own; the CustomerTreatments row does.
    Json detail = {
        {"orderId", order}, {"shopId", shop.session.shopId}, {"contactId", customer}, {"SellLines", cases[i].lines}};
    DbConn conn = open_server_db(*shop.server);
    auto unused = order_treatments_unused(conn, detail);
    // Two different results: the outer one says the query worked, the inner one whether the
    // courses are unused. The assert must come before the value is read.
    ASSERT_TRUE(unused) << i;
    EXPECT_EQ(*unused, cases[i].unused) << i;
  }
}

}  // namespace
