// The activity timeline on hand-made rows: returns folded into their sale,
// payments split over the orders they pay, cash rows meeting their pay-book
// entries, goods-debt lines, the order of entries and the written rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/report/activity_timeline.hpp"
#include "text/number_text.hpp"

using namespace mirel;

namespace {

constexpr const char* kT1 = "2025-01-02T17:30:00.000Z";
constexpr const char* kT2 = "2025-01-02T18:00:00.000Z";

Json order(const std::string& id, Json fields = Json::object()) {
  Json row = {{"orderId", id}, {"kindOfOrder", 1}, {"time", kT1}, {"orderCode", "HD-" + id}};
  for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  return row;
}

std::vector<Json> build(const ActivitySources& sources, const ActivityLookups& lookups = {}, double offset = 0) {
  return build_activity_rows(sources, lookups, "time", offset);
}

const Json* row_of(const std::vector<Json>& rows, const std::string& key) {
  for (const Json& row : rows)
    if (row["key"] == key) return &row;
  return nullptr;
}

TEST(ActivityTimeline, ReturnsFoldIntoTheirSale) {
  ActivitySources s;
  s.orders = {order("S"),
              order("R", {{"kindOfOrder", -1}, {"extraInfo", {{"referName", "Sell_Order"}, {"referId", "S"}}},
                          {"employeeId", "e2"}, {"note", " trả bớt "}}),
              order("R2", {{"kindOfOrder", "-1"}, {"extraInfo", {{"referName", "Sell_Order"}, {"referId", "gone"}}}})};
  s.order_lines = {{{"orderId", "S"}, {"quantity", 3}, {"productName", "Bình"}},
                   {{"orderId", "R"}, {"quantity", 2}, {"productName", "Bình"}},
                   {{"orderId", "R2"}, {"quantity", 1.5}, {"productName", "Van"}}};
  s.cash_books = {{{"cashBookId", "c1"}, {"type", 2}, {"amount", 100}, {"time", kT2}, {"referFromName", "Return_Order"},
                   {"referFromId", "R"}}};
  const auto rows = build(s);
  ASSERT_EQ(rows.size(), 2u);
  const Json* sale = row_of(rows, "order:S");
  ASSERT_NE(sale, nullptr);
  EXPECT_EQ((*sale)["products"], "3 x Bình\n-2 x Bình");
  EXPECT_EQ((*sale)["expense"], 100);
  EXPECT_EQ((*sale)["note"], "trả bớt");
  EXPECT_EQ((*sale)["employee"], "e2");
  const Json* alone = row_of(rows, "order:R2");
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ((*alone)["transaction"], "Trả hàng");
  EXPECT_EQ((*alone)["products"], "1,5 x Van");
}

TEST(ActivityTimeline, PaymentsSplitOverTheOrdersTheyPay) {
  const Json payment = {{"payBookId", "P"}, {"type", 22}, {"amount", 200}, {"time", kT2}, {"payForIds", {"D1", "D2"}},
                        {"mapAmount", {{"D1", 300}, {"D2", 100}}}};
  ActivitySources s;
  s.pay_books = {payment};
  s.pay_book_map = {{"P", payment},
                    {"D1", {{"payBookId", "D1"}, {"referFromName", "Sell_Order"}, {"referFromId", "A"}}},
                    {"D2", {{"payBookId", "D2"}, {"referFromName", "Rent_Order"}, {"referFromId", "B"}}}};
  // Both debts' orders in the report: 150 and 50, no pay-book entry.
  s.orders = {order("A"), order("B")};
  auto rows = build(s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["debtMoney"], -150);
  EXPECT_EQ(rows[0]["eventText"], "18:00 02/01/2025 - Khách trả nợ 150");
  EXPECT_EQ(rows[1]["debtMoney"], -50);
  // Neither in the report: one pay-book entry of the whole amount.
  s.orders.clear();
  rows = build(s);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["key"], "paybook:P");
  EXPECT_EQ(rows[0]["transaction"], "Khách trả nợ");
  EXPECT_EQ(rows[0]["debtMoney"], -200);
  EXPECT_EQ(rows[0]["eventText"], "18:00 02/01/2025 - Khách trả nợ 200");
  // Shares of a mapAmount that sums to 0 split nothing.
  EXPECT_TRUE(payment_order_shares(Json{{"payForIds", {"D1"}}, {"mapAmount", {{"D1", -4}}}}, 10, s.pay_book_map).empty());

  // A debt of an order, offsets that move no debt, and a type that is not shown.
  ActivitySources d;
  d.orders = {order("A")};
  d.pay_books = {{{"payBookId", "Q"}, {"type", 2}, {"amount", 1500000}, {"time", kT1}, {"referFromName", "Sell_Order"},
                  {"referFromId", "A"}},
                 {{"payBookId", "O"}, {"type", 33}, {"amount", -20.5}, {"time", kT2}, {"referFromName", "Sell_Order"},
                  {"referFromId", "A"}},
                 {{"payBookId", "X"}, {"type", 3}, {"amount", 9}, {"time", kT1}}};
  rows = build(d);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["debtMoney"], 1500000);
  EXPECT_EQ(rows[0]["eventText"], "17:30 02/01/2025 - Cho khách nợ 1.500.000\n18:00 02/01/2025 - Tôi cấn trừ nợ -20,5");
}

TEST(ActivityTimeline, CashRowsMeetTheirPayBookEntries) {
  const Json payment = {{"payBookId", "P"}, {"type", 22}, {"amount", 200}, {"time", kT2}};
  ActivitySources s;
  s.pay_books = {payment};
  s.pay_book_map = {{"P", payment}};
  const ActivityLookups lookups = {{"cash", "Tiền mặt"}};
  // Same instant: the receipt joins the payment's entry.
  s.cash_books = {{{"cashBookId", "c1"}, {"type", 1}, {"amount", 200}, {"time", kT2}, {"referFromName", "PayBook"},
                   {"referFromId", "P"}, {"typeOfMoneyId", "cash"}}};
  auto rows = build(s, lookups);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["income"], 200);
  EXPECT_EQ(rows[0]["sourceText"], "Tiền mặt");
  EXPECT_EQ(rows[0]["eventText"], "18:00 02/01/2025 - Khách trả nợ 200\n18:00 02/01/2025 - Thu 200 (Tiền mặt)");
  // Another instant: an entry of its own.
  s.cash_books[0]["time"] = kT1;
  rows = build(s, lookups);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["key"], "cashbook:c1");
  EXPECT_EQ(rows[0]["transaction"], "Khoản thu");
  // A receipt of 0 without a reference: an entry with no line; a payment
  // typed null is "Khoản chi"; a source without a label is "Chưa xác định".
  s.pay_books.clear();
  s.cash_books = {{{"cashBookId", "z"}, {"type", "1"}, {"amount", 0}, {"time", kT1}},
                  {{"cashBookId", "n"}, {"type", nullptr}, {"amount", 5}, {"time", kT1}},
                  {{"cashBookId", "n"}, {"type", 1}, {"amount", 7}, {"time", kT2}}};
  rows = build(s);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["key"], "cashbook:n");
  EXPECT_EQ(rows[0]["transaction"], "Khoản chi");
  EXPECT_EQ(rows[0]["expense"], 5);
  EXPECT_EQ(rows[0]["income"], 7);
  EXPECT_EQ(rows[0]["sourceText"], "Chưa xác định");
  EXPECT_EQ(rows[1]["transaction"], "Khoản thu");
  EXPECT_EQ(rows[1]["eventText"], "");
  // A receipt of an order outside the report finds the period's matching
  // repayment of that order at the same instant.
  ActivitySources m;
  m.pay_books = {{{"payBookId", "R"}, {"type", 22}, {"amount", 50}, {"time", kT1}, {"referFromName", "Sell_Order"},
                  {"referFromId", "old"}}};
  m.cash_books = {{{"cashBookId", "c"}, {"type", 1}, {"amount", 50}, {"time", kT1}, {"referFromName", "Sell_Order"},
                   {"referFromId", "old"}}};
  rows = build(m);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["key"], "paybook:R");
  EXPECT_EQ(rows[0]["income"], 50);
}

TEST(ActivityTimeline, GoodsDebtLines) {
  ActivitySources s;
  s.orders = {order("A")};
  const Json shell = {{"productName", "Bình 12kg"}, {"productProperties", {{{"value", "Đỏ"}}, {{"value", ""}}, {{"value", "L"}}}}};
  Json sold = shell;
  sold.update(Json{{"debtGoodsId", "g1"}, {"type", 1}, {"amount", 2}, {"time", kT1}, {"referFromName", "Sell_Order"},
                   {"referFromId", "A"}, {"accessToWareHouse", true}});
  Json owed = sold;
  owed["debtGoodsId"] = "g2";
  owed["accessToWareHouse"] = false;
  s.debt_goods = {sold, owed,
                  {{"debtGoodsId", "g3"}, {"type", 22}, {"amount", -4}, {"time", kT2},
                   {"recallItems", {{{"itemQuantity", 0}, {"productName", "Van"}}}}},
                  {{"debtGoodsId", "g4"}, {"type", 2}, {"amount", "1.5"}, {"time", kT2}}};
  const auto rows = build(s);
  ASSERT_EQ(rows.size(), 3u);
  const Json* sale = row_of(rows, "order:A");
  EXPECT_EQ((*sale)["collectGoods"], 2);
  EXPECT_EQ((*sale)["debtGoods"], -2);
  EXPECT_EQ((*sale)["collectGoodsDetails"], "2 x Bình 12kg (Đỏ-L)");
  EXPECT_EQ((*sale)["eventText"],
            "17:30 02/01/2025 - Nợ vỏ khách: 2 x Bình 12kg (Đỏ-L)\n17:30 02/01/2025 - Nợ vỏ khách: 2 x Bình 12kg (Đỏ-L)");
  EXPECT_EQ((*sale)["products"], "");  // attached lines never set products
  const Json* collected = row_of(rows, "debtgoods:g3");
  EXPECT_EQ((*collected)["collectGoods"], 0);
  EXPECT_EQ((*collected)["eventText"], "18:00 02/01/2025 - Thu vỏ: ");
  const Json* lent = row_of(rows, "debtgoods:g4");
  EXPECT_EQ((*lent)["transaction"], "Cho nợ vỏ");
  EXPECT_EQ((*lent)["debtGoods"], 1.5);
  EXPECT_EQ((*lent)["products"], "1,5 x Sản phẩm");
}

TEST(ActivityTimeline, EntriesOrderByTimeThenKeyBytes) {
  std::vector<ActivityEntry> entries;
  const Json t1 = kT1, t0 = "2025-01-01T00:00:00.000Z";
  for (const char* key : {"paybook:1", "order:1", "debtgoods:1", "cashbook:1"})
    entries.push_back(new_activity_entry(key, &t1, "", std::nullopt, std::nullopt));
  entries.push_back(new_activity_entry("order:0", &t0, "", std::nullopt, std::nullopt));
  entries.push_back(new_activity_entry("cashbook:1", &t1, "second", std::nullopt, std::nullopt));
  order_activity_entries(entries);
  std::vector<std::string> keys;
  for (const ActivityEntry& e : entries) keys.push_back(e.key + e.transaction);
  EXPECT_EQ(keys, (std::vector<std::string>{"order:0", "cashbook:1", "cashbook:1second", "debtgoods:1", "order:1",
                                            "paybook:1"}));
}

TEST(ActivityTimeline, SerialisedRow) {
  const Json t = kT1;
  ActivityEntry e = new_activity_entry("order:A", &t, "Bán hàng", "Lan", "e1");
  e.collected_items = {"2 x Bình", "1,5 x Bình", "3 x Van", "-3 x Van", "x y"};
  e.sources = {"Tiền mặt", "Thẻ", "Tiền mặt"};
  e.income = 0.5;
  push_entry_line(e, &t, "b", "e2");
  push_entry_line(e, nullptr, "no time", "e9");
  const Json early = "2025-01-02T17:00:00.000Z";
  push_entry_line(e, &early, "a", "e1");
  const Json row = serialize_activity_entry(e, {{"e1", "An"}, {"e2", "Bình"}, {"e9", ""}}, -7);
  EXPECT_EQ(row.dump(),
            R"({"key":"order:A","time":"2025-01-02T17:30:00.000Z","employee":"An, Bình, e9","customerName":"Lan",)"
            R"("transactionCode":"","transaction":"Bán hàng","products":"","income":0.5,"expense":0,)"
            R"("sourceText":"Tiền mặt\nThẻ","debtMoney":0,"debtGoods":0,"collectGoods":0,)"
            R"("collectGoodsDetails":"3,5 x Bình\nx y","eventText":"00:00 03/01/2025 - a (An)\n)"
            R"(00:30 03/01/2025 - b (Bình)\nNaN:NaN NaN/NaN/NaN - no time","note":""})");
  // No time at all; one employee shows no names.
  ActivityEntry bare = new_activity_entry("cashbook:x", nullptr, "Khoản chi", std::nullopt, "e1");
  push_entry_line(bare, nullptr, "line", "e1");
  const Json plain = serialize_activity_entry(bare, {{"e1", "An"}}, 0);
  EXPECT_TRUE(plain["time"].is_null());
  EXPECT_EQ(plain["eventText"], "NaN:NaN NaN/NaN/NaN - line");
}

TEST(ActivityTimeline, EventTimesAtClientOffsets) {
  const Json t = kT1;  // 17:30 UTC on 2 January 2025
  const std::vector<std::pair<double, std::string>> cases = {
      {-7, "00:30 03/01/2025"}, {0, "17:30 02/01/2025"}, {5.5, "12:00 02/01/2025"},
      {-5.75, "23:15 02/01/2025"}, {NAN, "17:30 02/01/2025"}, {1e300, "NaN:NaN NaN/NaN/NaN"}};
  for (const auto& [offset, text] : cases) {
    ActivityEntry e = new_activity_entry("k", &t, "", std::nullopt, std::nullopt);
    push_entry_line(e, &t, "x", std::nullopt);
    EXPECT_EQ(serialize_activity_entry(e, {}, offset)["eventText"], text + " - x") << offset;
  }
}

TEST(ActivityTimeline, AmountAndQuantityTexts) {
  const std::vector<std::pair<double, std::string>> amounts = {
      {1234567.5, "1.234.567,5"}, {1000.05, "1.000,05"}, {-12.1, "-12,1"}, {12, "12"}, {-0.001, "0"}, {NAN, "0"}};
  for (const auto& [x, text] : amounts) EXPECT_EQ(money_text_two_places(x), text) << x;
  const std::vector<std::pair<Json, std::string>> quantities = {
      {1.5, "1,5"}, {-3, "-3"}, {"abc", "0"}, {nullptr, "0"}, {" 2 ", "2"}};
  for (const auto& [q, text] : quantities) EXPECT_EQ(format_quantity_text(&q), text) << q.dump();
  EXPECT_EQ(goods_item_text(Json{{"quantity", 2}, {"Product", {{"productName", "Bình"}, {"properties", {{{"value", "Đỏ"}}}}}}},
                            "quantity"),
            "2 x Bình (Đỏ)");
}

}  // namespace
