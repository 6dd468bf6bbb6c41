// POST /sellOrder/cancelClean: its refusals in their order (each leaving
// nothing behind) and the plain cancel that removes the order's cash-book
// and pay-book entries with their money-source movements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kLater = kStatusLater;
const Json& kOffset = kBookedOffset;
const TJson& kReturnItem = kReturnItemRefusal;
const TJson& kPaid = kPaidDebtRefusal;

// Each cancel made through this helper carries the same time, which the tests then expect back in
// the answer and in the order's cancelTime.
struct CancelShop : StatusShop {
  TJson cancel(const std::string& id) { return post("/sellOrder/cancelClean", {{"orderId", id}, {"time", kLater}}); }
};

TEST(SellOrderCancelClean, RefusalsInTheirOrder) {
  CancelShop shop;
  // The order "x" is never created here, so these answers show that the body's shape and its time
  // are judged before the order is looked up. A time that is given must be readable, and null
  // counts as given.
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", TJson::object()), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", nullptr}}), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", 5}}), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", "x"}, {"time", "soon"}}), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", "x"}, {"time", nullptr}}), kValidate);
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", "x"}, {"time", "2999-01-01"}}),
            refusal("Thời gian không được phép ở tương lai!"));
  // An empty id is still text, so it passes the shape check and fails as an unknown order. It also
  // shows that time may be left out.
  EXPECT_EQ(shop.post("/sellOrder/cancelClean", {{"orderId", ""}}), refusal("Không tồn tại đơn hàng"));

  struct Case {
    std::string order;
    TJson want;
  };
  std::vector<Case> cases;
  // Status 6 alone has its own refusal further down, so getting the return refusal here proves
  // that the return check runs first.
  cases.push_back({shop.order(6, {{"returnLevel", 1}}), kReturnItem});
  // The time check comes before the status.
  cases.push_back({shop.order(6, {{"changeStatusTime", "2025-01-01T00:00:00.000Z"}}),
                   refusal("Thời gian chuyển trạng thái đơn cần muộn hơn thời gian của trạng thái hiện tại")});
  // Status 1 is refused by itself in the loop below. With 10 already paid on the pay-book entry,
  // the answer must be about the payment instead.
  const std::string paid = shop.order(1);
  shop.book("PayBooks", paid, {{"contactId", shop.customer}, {"type", 2}, {"amount", 100}, {"paid", 10}});
  cases.push_back({paid, kPaid});  // and the pay book before the status
  cases.push_back({shop.order(6), refusal("Sai trạng thái đơn hàng")});
  // An order that is already cancelled gets one message, and the other statuses that cannot be
  // cancelled share another.
  for (int status : {1, 3, 7, 0}) cases.push_back({shop.order(status), refusal("Trạng thái đơn hàng không hợp lệ")});
  cases.push_back({shop.order_with_used_course(), kTreatmentUsedRefusal});
  // Status 5 can be cancelled, as the next test does, so the refusal comes from returnOrderId
  // alone and is the same one that returnLevel gives.
  cases.push_back({shop.order(5, {{"extraInfo", {{"returnOrderId", "R"}}}}), kReturnItem});
  cases.push_back(
      {shop.order(4, {{"contactId", "nobody"}}), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")});
  // Kept excess and a counter offset whose entries are not as their booking
  // left them cannot be undone.
  cases.push_back({shop.order(4, {{"extraInfo", {{"retainedChange", {{"status", "complete"}}}}}}),
                   refusal("Phiếu thu giữ tiền thừa không khớp. Vui lòng đối soát trước khi hủy đơn.")});
  cases.push_back({shop.order(4, {{"extraInfo", {{"retainedChange", {{"status", "pending"}}}}}}),
                   refusal("Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi thao tác tiếp; "
                           "không tạo lại khoản thu.")});
  cases.push_back({shop.order(4, {{"extraInfo", {{"posDebtOffset", kOffset}}}}),
                   refusal("Đơn đã có thanh toán hoặc cấn trừ khác sau khi tạo. Vui lòng hủy các giao dịch đó trước "
                           "khi hủy đơn.")});
  // Comparing the whole order row and the whole shop row catches a partial write, such as a
  // counter raised before a later check refuses.
  for (const Case& c : cases) {
    const Json before = shop.order_row(c.order);
    const Json shop_before = shop.shop();
    EXPECT_EQ(shop.cancel(c.order), c.want) << c.order;
    EXPECT_EQ(shop.order_row(c.order), before);
    EXPECT_EQ(shop.shop(), shop_before);
  }
  EXPECT_EQ(shop.books("PayBooks", paid), 1u);
}

TEST(SellOrderCancelClean, PlainCancelRemovesTheOrderBooks) {
  CancelShop shop;
  // The bank balance is text on purpose: the cancel has to read it as a number, and 100000 plus
  // 40000 must be stored as the number 140000, not as joined text.
  shop.set("Shops", "shopId", shop.session.shopId, {{"mapSourceMoney", {{"cash", 500000}, {"bank", "100000"}}}});
  shop.insert("Shifts", {{"shopId", shop.session.shopId}, {"employeeId", shop.session.ownerId}, {"isClosed", false}});
  const std::string id = shop.order(5, {{"netAmount", 150000}, {"moneyPay", 100000}});
  // Undoing an entry moves the money the other way: the type 1 receipt of 100000 leaves cash
  // (500000 to 400000), and the type 2 payment of 40000 returns to bank.
  shop.book("CashBooks", id, {{"type", 1}, {"amount", 100000}, {"typeOfMoneyId", "cash"}});
  shop.book("CashBooks", id, {{"type", 2}, {"amount", 40000}, {"typeOfMoneyId", "bank"}});
  shop.book("CashBooks", id, {{"type", 1}, {"amount", 5}});  // no source: deleted, no movement
  // The unpaid rest of the sale, 150000 less 100000. With paid at 0 it does not block the cancel,
  // unlike the entry with 10 paid in the test above.
  shop.book("PayBooks", id, {{"contactId", shop.customer}, {"type", 2}, {"amount", 50000}, {"paid", 0}});
  // A second order with a receipt in the same money source; its entry must survive, which shows
  // that the removal is limited to the cancelled order.
  const std::string other = shop.order(5);
  shop.book("CashBooks", other, {{"type", 1}, {"amount", 7}, {"typeOfMoneyId", "cash"}});
  const double canceled = number_of(shop.shop(), "noCanceledOrder");

  const TJson answer = shop.cancel(id);
  EXPECT_EQ(answer, TJson({{"error", nullptr}, {"time", kLater}}));
  const Json row = shop.order_row(id);
  EXPECT_EQ(row["statusOfOrder"], 6);
  EXPECT_EQ(row["cancelTime"], kLater);
  EXPECT_EQ(shop.books("CashBooks", id), 0u);
  EXPECT_EQ(shop.books("PayBooks", id), 0u);
  EXPECT_EQ(shop.books("CashBooks", other), 1u);
  const Json shop_row = shop.shop();
  EXPECT_EQ(shop_row["mapSourceMoney"], Json({{"cash", 400000}, {"bank", 140000}}));
  EXPECT_EQ(number_of(shop_row, "noCanceledOrder"), canceled + 1);
  // The comparison fixes the number and the order of the movements as well as their signs: the
  // entry without a source must add no third line.
  std::vector<double> moved;
  for (const Json& line : shop.rows("ShiftLines", {StoreFilter::Eq("action", "Change_Status_Sell_Order")}))
    moved.push_back(number_of(line, "amount"));
  EXPECT_EQ(moved, (std::vector<double>{-100000, 40000}));

  // A payment by a customer who is gone: cancelled, both books stay.
  const std::string gone = shop.create_contact({{"fullName", "Bình"}});
  // Status 2 is cancelled even though 20 of the pay-book entry is paid and the contact is gone,
  // while the status 4 order of an unknown contact in the test above is refused.
  const std::string kept = shop.order(2, {{"contactId", gone}});
  shop.book("CashBooks", kept, {{"type", 1}, {"amount", 9}, {"typeOfMoneyId", "cash"}});
  shop.book("PayBooks", kept, {{"contactId", gone}, {"type", 2}, {"amount", 50}, {"paid", 20}});
  // The contact is made inactive only after the order and its books exist, so the cancel meets a
  // customer who was there at the time of the sale.
  shop.set_contact(gone, {{"active", false}});
  EXPECT_TRUE(ok(shop.cancel(kept)));
  EXPECT_EQ(shop.order_row(kept)["statusOfOrder"], 6);
  EXPECT_EQ(shop.books("CashBooks", kept), 1u);
  EXPECT_EQ(shop.books("PayBooks", kept), 1u);
}

}  // namespace
