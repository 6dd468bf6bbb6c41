// The payment summary of a rental rebuilt from its lists: legacy totals,
// entries dropped or completed, the totals, sources and key places.
#include <gtest/gtest.h>

#include "modules/rent_order/pay_summary.hpp"

using namespace mirel;

namespace {

// With no payment lists stored, the old totals are turned into entries: "200" is read as a number
// and 300 becomes the pickup, so moneyPay is 500. The zero moneyCreate yields no entry of its own.
TEST(RentPaySummary, LegacyTotalsBecomeOneEntry) {
  const Json order = {{"time", "2024-01-01T00:00:00.000Z"},
                      {"changeStatusTime", "2024-01-03T00:00:00.000Z"},
                      {"typeOfMoneyId", "cash"},
                      {"employeeId", "E"},
                      {"netAmount", 1000},
                      {"extraInfo", {{"moneyCreate", 0}, {"depositHoldDate", "200"}, {"moneyPickup", 300},
                                     {"mapTypeOfMoney", {{"moneyPickup", "bank"}, {"other", 1}}}}}};
  const RentPaySummary s = rebuild_rent_pay_summary(order);
  ASSERT_EQ(s.depositHoldDatePays.size(), 1u);
  EXPECT_EQ(s.depositHoldDatePays[0], (Json{{"paymentId", "depositHoldDatePays-legacy"}, {"moneyPay", 200},
                                            {"typeOfMoneyId", "cash"}, {"time", "2024-01-01T00:00:00.000Z"},
                                            {"employeeId", "E"}}));
  // The pickup takes its time from changeStatusTime and its money type from mapTypeOfMoney; the
  // deposit has no entry in that map and falls back to the order's typeOfMoneyId.
  ASSERT_EQ(s.pickupPays.size(), 1u);
  EXPECT_EQ(s.pickupPays[0]["time"], "2024-01-03T00:00:00.000Z");
  EXPECT_EQ(s.pickupPays[0]["typeOfMoneyId"], "bank");
  EXPECT_EQ(s.typeOfMoneyIds, (Json{"cash", "bank"}));
  EXPECT_EQ(s.moneyPay, 500);
  std::vector<std::string> keys;
  for (auto it = s.extraInfo.begin(); it != s.extraInfo.end(); ++it) keys.push_back(it.key());
  // Existing keys keep their places and new ones are appended behind them, so this order is part
  // of the result.
  EXPECT_EQ(keys, (std::vector<std::string>{"moneyCreate", "depositHoldDate", "moneyPickup", "mapTypeOfMoney",
                                            "depositHoldDatePays", "pickupPays", "cashback", "depositWarrant"}));
  EXPECT_EQ(s.extraInfo["mapTypeOfMoney"], (Json{{"moneyPickup", "bank"}, {"other", 1}, {"moneyCreate", "cash"}}));

  // A stored list wins over the legacy total even when it is empty; otherwise a deposit that had
  // been removed would come back from depositHoldDate.
  Json emptied = order;
  emptied["extraInfo"]["depositHoldDatePays"] = Json::array();
  EXPECT_TRUE(rebuild_rent_pay_summary(emptied).depositHoldDatePays.empty());
}

// Entries that are no object, or whose amount is zero, negative or unreadable, are dropped. What
// remains is 150 + 450.5 + 100 = 700.5 paid in and 50 paid back.
TEST(RentPaySummary, EntriesDroppedCompletedAndTotalled) {
  const Json order = {
      {"netAmount", 500},
      {"time", "2024-01-01T00:00:00.000Z"},
      {"trackingTime", {{"4", "2024-01-05T00:00:00.000Z"}}},
      {"extraInfo",
       {{"depositHoldDatePays",
         {{{"paymentId", "a"}, {"moneyPay", 0}}, {{"moneyPay", -5}}, {{"moneyPay", "abc"}}, 7,
          {{"paymentId", "b"}, {"moneyPay", "150"}, {"typeOfMoneyId", "A"}, {"note", "kept"}},
          {{"paymentId", "c"}, {"moneyPay", 450.5}, {"typeOfMoneyId", "B"}}}},
        {"pickupPays", {{{"moneyPay", 100}, {"typeOfMoneyId", "A"}}}},
        {"arrayCashback", {{{"moneyPay", 50}, {"typeOfMoneyId", "C"}}, "x"}}}}};
  const RentPaySummary s = rebuild_rent_pay_summary(order);
  ASSERT_EQ(s.depositHoldDatePays.size(), 2u);
  EXPECT_EQ(s.depositHoldDatePays[0]["moneyPay"], 150);
  EXPECT_EQ(s.depositHoldDatePays[0]["note"], "kept");
  EXPECT_EQ(s.depositHoldDatePays[1]["moneyPay"], 450.5);
  // The pickup has no time of its own, so it takes the one stored under "4" in trackingTime.
  EXPECT_EQ(s.pickupPays[0]["time"], "2024-01-05T00:00:00.000Z");
  // A missing paymentId is generated; its value differs between runs, so the length is what gets
  // checked.
  EXPECT_EQ(s.pickupPays[0]["paymentId"].get<std::string>().size(), 36u);
  EXPECT_EQ(s.typeOfMoneyIds, (Json{"A", "B", "C"}));
  // The 700.5 paid in is capped at the net amount of 500. The excess of 200.5 becomes
  // depositWarrant, without subtracting the cashback, while moneyFromCustomer does subtract it:
  // 700.5 - 50 = 650.5.
  EXPECT_EQ(s.moneyPay, 500);
  EXPECT_EQ(s.moneyFromCustomer, 650.5);
  EXPECT_EQ(s.extraInfo["depositWarrant"], 200.5);
  EXPECT_EQ(s.extraInfo["cashback"], 50);
  // Of the two deposits, A then B, the later one supplies moneyCreate.
  EXPECT_EQ(s.extraInfo["mapTypeOfMoney"], (Json{{"moneyCreate", "B"}, {"moneyPickup", "A"}}));

  // Without a payment to show, the key is left out rather than set to null.
  const Json answer = render_rent_pay_result(s, nullptr);
  EXPECT_EQ(answer["moneyPay"], 500);
  EXPECT_FALSE(answer.contains("payment"));
}

}  // namespace
