// Planning a counter offset: which debts count, oldest first, and the
// refusals with their reasons (the later-debt one in the shops' UTC+7 time).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/sell_order/pos_offset.hpp"
#include "offset_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The checks run in stages: amounts that are not usable numbers, then the offset against the
// amount due, then against the debts at hand. Each stage has its own message.
const std::string kBadAmount = "Số tiền cấn trừ không hợp lệ.";
const std::string kAboveDue = "Số tiền cấn trừ vượt quá số tiền cần thanh toán.";
const std::string kNotEnough = "Công nợ hiện tại không đủ để cấn trừ.";

TEST_F(OffsetDb, PlansOldestUsableDebtsFirst) {
  // Inserted before the older debt, so a plan that followed insertion order would fail here.
  const std::string later = debt(1, 50, "2025-02-02T00:00:00.000Z");
  const std::string older = debt(1, 100, "2025-02-01T00:00:00.000Z");
  // Never used: a crumb below the floor, a rental's debt, a retired entry, the
  // other side, another customer, and a debt dated after the order.
  debt(1, 0.0000005, "2025-01-01T00:00:00.000Z");
  // These January entries are older than both usable debts and large enough to cover the whole
  // offset, so one that slipped through would come first in the plan and take all of it.
  debt(1, 900, "2025-01-01T00:00:00.000Z", {{"referFromName", "Rent_Order"}});
  debt(1, 900, "2025-01-01T00:00:00.000Z", {{"aliveStatus", 0}});
  debt(2, 900, "2025-01-01T00:00:00.000Z");
  debt(1, 900, "2025-01-01T00:00:00.000Z", {{"contactId", "OTHER"}});
  // Later than the usable debts, so it would sort last and get no share; the check on the number
  // of debts is what would catch it.
  debt(1, 900, "2025-02-03T07:00:00.001Z");

  // 300 - 150 leaves 150 due. The offset of 120 takes all 100 of the older debt and 20 of the
  // later one, leaving 30 to pay.
  auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 300, 150, 120, false);
  ASSERT_TRUE(plan) << plan.error().text();
  ASSERT_EQ(plan->debts.size(), 2u);
  EXPECT_EQ(plan->debts[0]["payBookId"], older);
  ASSERT_EQ(plan->allocations.size(), 2u);
  EXPECT_EQ(plan->allocations[0].payBookId, older);
  EXPECT_EQ(plan->allocations[0].amount, 100);
  EXPECT_EQ(plan->allocations[1].payBookId, later);
  EXPECT_EQ(plan->allocations[1].amount, 20);
  EXPECT_EQ(plan->amountDue, 150);
  EXPECT_EQ(plan->remainingDue, 30);
  EXPECT_FALSE(plan->previousPaid);
  EXPECT_FALSE(plan->isReturn);

  // The whole amount due, after rounding to six decimals.
  auto whole = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 0.30000000000000004, 0, 0.3, false);
  // As raw doubles 0.30000000000000004 and 0.3 differ, and the rest would be a tiny crumb. After
  // rounding they are equal, so the remaining due is exactly 0, and the first debt covers it
  // alone.
  ASSERT_TRUE(whole) << whole.error().text();
  EXPECT_EQ(whole->remainingDue, 0);
  ASSERT_EQ(whole->allocations.size(), 1u);
}

TEST_F(OffsetDb, RefusesWithTheReason) {
  // One debt of 100 is on hand in every case, so a refusal from the first two stages cannot be
  // blamed on missing debt.
  debt(1, 100, "2025-02-01T00:00:00.000Z");
  struct Case {
    double net, pay, offset;
    std::string message;
  };
  // An offset of 0 is refused against the amount due, not as a bad number. 0.0000004 rounds to 0
  // at six decimals and goes the same way, while 100.000002 stays above 100. With 120 paid on 100
  // nothing is due. In the last case 150 fits the 300 due but exceeds the debt of 100.
  const std::vector<Case> cases = {
      {kNaN, 0, 10, kBadAmount},
      {100, -1, 10, kBadAmount},
      {100, 0, std::numeric_limits<double>::infinity(), kBadAmount},
      {100, 0, 0, kAboveDue},
      {100, 0, 0.0000004, kAboveDue},
      {100, 0, 100.000002, kAboveDue},
      {100, 120, 10, kAboveDue},
      {300, 0, 150, kNotEnough},
  };
  for (const Case& c : cases) {
    auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, c.net, c.pay, c.offset, false);
    ASSERT_FALSE(plan) << c.net << " " << c.pay << " " << c.offset;
    EXPECT_EQ(plan.error().code(), "INVALID_DATA");
    EXPECT_EQ(plan.error().message(), c.message) << c.net << " " << c.pay << " " << c.offset;
  }
  // Negative zero is not below zero, so it must not fall under the refusal of negative amounts.
  // The offset also equals both the due amount and the debt, which shows that both limits are
  // inclusive.
  EXPECT_TRUE(validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, -0.0, 100, false));
}

// When the usable debt falls short but later debts exist, the refusal tells the user which order
// time would work instead of only saying there is not enough.
TEST_F(OffsetDb, NamesTheLaterDebtInLocalTime) {
  // Only 40 is usable against an offset of 60. Of the two later debts the nearest in time is
  // named, although it was inserted last.
  debt(2, 40, "2025-02-01T00:00:00.000Z");
  debt(2, 500, "2025-02-04T01:00:00.000Z");
  debt(2, 500, "2025-02-03T07:05:00.000Z");
  // The order is one millisecond before 07:05 UTC, which is enough to shut that debt out. Seven
  // hours on, 07:05 becomes the 14:05 in the message.
  auto plan = validate_pos_debt_offset(conn, kShop, kCustomer, "2025-02-03T07:04:59.999Z", 100, 0, 60, true);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error().message(),
            "Khoản nợ phát sinh sau đơn hàng nên không thể cấn trừ, hãy tạo đơn có thời gian sau 14:05 03/02/2025 "
            "để có thể cấn trừ nợ.");
}

TEST_F(OffsetDb, RefusesDebtsWhoseSourceCannotBeUsed) {
  const std::string kept = order("SellOrders", {{"orderCode", "HD9"}});
  const std::string kept_credit = debt(1, 30, "2025-02-01T00:00:00.000Z", {{"orderId", kept}});
  // The credit comes from excess money kept on an order, and that order's record points back to
  // this entry. While its status is applyingBalances the credit may not be used.
  set_kept_excess(kept, {{"payBookId", kept_credit}, {"status", "applyingBalances"}});
  auto pending = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 0, 20, false);
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().message(),
            "Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi thao tác tiếp; không tạo lại "
            "khoản thu.");
  // Same credit and same offset; only the status differs, so the refusal above came from it alone.
  set_kept_excess(kept, {{"payBookId", kept_credit}, {"status", "complete"}});
  EXPECT_TRUE(validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 0, 20, false));

  // A debt whose order is gone: refused only once the offset reaches it.
  debt(1, 30, "2025-02-02T00:00:00.000Z", {{"referFromId", "GONE"}, {"referFromName", "Import_Order"}});
  // 30 is covered entirely by the first debt, so the second one's missing order is not an
  // obstacle.
  EXPECT_TRUE(validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 0, 30, false));
  // One unit more needs 1 from the second debt, and now its source order has to be found.
  auto gone = validate_pos_debt_offset(conn, kShop, kCustomer, kOrderTime, 100, 0, 31, false);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message(), "Không tìm thấy đơn nguồn của khoản nợ cấn trừ.");
}

}  // namespace
