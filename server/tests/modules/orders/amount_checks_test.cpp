// The money of an order body against its lines: exact doubles, fixed sum
// order, and the first failing step's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sell_order/json_edits.hpp"
#include "modules/orders/amount_checks.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The line agrees with itself: 2 x 50000 = 100000. Together with the second line's 150000 it gives
// the 250000 of the body's productAmount.
const Json kLine = {{"quantity", 2}, {"priceReal", 50000}, {"productAmount", 100000}};
// A body in which every sum holds, so that each case can break one thing. The discount is 10% of
// 250000 = 25000, and the net amount is 250000 - 25000 - 5000 + 30000 + 1000 + 500 = 251500.
// Changing one of these amounts means working out the ones that depend on it again.
const Json kBody = {{"productAmount", 250000}, {"discountType", "%"},   {"discountValue", 10}, {"moneyDiscount", 25000},
                    {"moneyPromotion", 5000},  {"transportFee", 30000}, {"otherFee", 1000},    {"moneyVat", 500},
                    {"netAmount", 251500},     {"moneyPay", 0}};
// The padded text " 150000 " is deliberate input: an amount given as text with blanks around it
// must count as its number.
const std::vector<Json> kLines{kLine, {{"quantity", 1}, {"priceReal", 150000}, {"productAmount", " 150000 "}}};

// Takes the body by value because the check may write its transport fee; the shared constants stay
// as they are.
std::string check(Json body, const std::vector<Json>& lines = kLines) {
  auto ok = check_order_amounts(body, lines);
  return ok ? "ok" : ok.error().text();
}

// Passing kDrop as a value removes the member, which is not the same case as setting it to null.
Json body_with(std::initializer_list<std::pair<const char*, Json>> changes, const Json& base = kBody) {
  return with_members(base, changes);
}

TEST(AmountChecks, StepsAndTheirCodes) {
  // Quantity times price is only 100000 here, but the amount in metaInfo takes its place. The
  // order then adds up to 120000 + 150000 = 270000, with a discount of 27000 and a net amount of
  // 269500.
  const Json meta_line = {
      {"quantity", 2}, {"priceReal", 50000}, {"productAmount", 120000}, {"metaInfo", {{"productAmount", 120000}}}};
  // Cases with two faults fix the order of the steps: overpaying is reported before wrong lines.
  // Without a discount the net amount is 251500 + 25000 = 276500, but a discountValue of 0 has to
  // be present, since leaving it out is refused. A pick-up leaves out the fee: 251500 - 30000 =
  // 221500. Text that is no number counts as 0, so a moneyVat of "abc" lowers the net amount by
  // 500.
  struct Case {
    const char* what;
    Json body;
    std::vector<Json> lines;
    std::string expected;
  } cases[] = {
      {"all agree", kBody, kLines, "ok"},
      {"paid as much as owed", body_with({{"moneyPay", 251500}}), kLines, "ok"},
      {"paid more, lines wrong too", body_with({{"moneyPay", 251501}, {"productAmount", 1}}), kLines,
       "MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT"},
      {"no lines", kBody, {}, "ZERO_PRODUCT"},
      {"line amount off", kBody, {body_with({{"productAmount", 99999}}, kLine), kLines[1]}, "NOT_MATCH_AMOUNT"},
      {"line without amount", kBody, {body_with({{"productAmount", kDrop}}, kLine), kLines[1]}, "NOT_MATCH_AMOUNT"},
      {"line with its own amount",
       body_with({{"productAmount", 270000}, {"moneyDiscount", 27000}, {"netAmount", 269500}}),
       {meta_line, kLines[1]},
       "ok"},
      {"own amount null falls back",
       kBody,
       {body_with({{"metaInfo", {{"productAmount", nullptr}}}}, kLine), kLines[1]},
       "ok"},
      {"fixed discount", body_with({{"discountType", "$"}, {"discountValue", 25000}}), kLines, "ok"},
      {"discount off", body_with({{"moneyDiscount", 20000}}), kLines, "NOT_MATCH_AMOUNT"},
      {"no discount at all", body_with({{"discountValue", 0}, {"moneyDiscount", 0}, {"netAmount", 276500}}), kLines,
       "ok"},
      {"no discountValue", body_with({{"discountValue", kDrop}, {"moneyDiscount", 0}, {"netAmount", 276500}}), kLines,
       "NOT_MATCH_AMOUNT"},
      {"picked up in store", body_with({{"orderType", "1"}, {"netAmount", 221500}}), kLines, "ok"},
      {"delivery without fee", body_with({{"orderType", 2}, {"transportFee", kDrop}}), kLines, "NOT_MATCH_AMOUNT"},
      {"product amount off", body_with({{"productAmount", 250001}}), kLines, "NOT_MATCH_AMOUNT"},
      {"net amount null", body_with({{"netAmount", nullptr}}), kLines, "NOT_MATCH_AMOUNT"},
      {"text no number", body_with({{"moneyVat", "abc"}, {"netAmount", 251000}}), kLines, "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.body, c.lines), c.expected) << c.what;
}

// The check also edits the body it is given: once a pick-up passes, the fee in it is 0. An
// orderType of true marks a pick-up just as 1 and "1" do.
TEST(AmountChecks, PickedUpOrdersLoseTheirTransportFee) {
  Json body = body_with({{"orderType", true}, {"netAmount", 221500}});
  ASSERT_TRUE(check_order_amounts(body, kLines));
  // Compared as text because 0 and 0.0 are equal as JSON numbers; only the dump shows that an
  // integer was written.
  EXPECT_EQ(body["transportFee"].dump(), "0");
  Json without = body_with({{"orderType", 1}, {"transportFee", kDrop}, {"netAmount", 221500}});
  ASSERT_TRUE(check_order_amounts(without, kLines));
  EXPECT_EQ(without.back(), 0);  // added at the end
}

// In doubles 0.1 + 0.2 is 0.30000000000000004, not 0.3. The amounts are compared without
// tolerance, so a body saying 0.3 is refused, and adding the terms in another order could change
// which bodies pass.
TEST(AmountChecks, SumsAreExactDoublesInTheirOrder) {
  const std::vector<Json> lines{{{"quantity", 1}, {"priceReal", 0.1}, {"productAmount", 0.1}},
                                {{"quantity", 1}, {"priceReal", 0.2}, {"productAmount", 0.2}}};
  // The discount and the fee are given as 0 on purpose, while the other absent amounts simply
  // count as nothing.
  const Json base = {{"discountValue", 0}, {"transportFee", 0}, {"productAmount", 0.1 + 0.2}, {"netAmount", 0.1 + 0.2}};
  EXPECT_EQ(check(base, lines), "ok");
  EXPECT_EQ(check(body_with({{"productAmount", 0.3}}, base), lines), "NOT_MATCH_AMOUNT");
  EXPECT_EQ(check(body_with({{"netAmount", 0.3}}, base), lines), "NOT_MATCH_AMOUNT");
}

}  // namespace
