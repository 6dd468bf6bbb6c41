// GET /contact/checkDelete and DELETE /contact/delete over HTTP: the summary
// of a contact's business, the refusals in their order, the guards of its
// orders' money, and the soft delete with Delete_Customer.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Checks what may stop a contact from being deleted, first through the read-only check and then
// through the deletion itself. The check is tested by writing counters on the contact row, while
// the deletion is tested with real order and pay book rows, which it looks at even when the
// counters are clear. In the second test each obstacle is removed before the next is added, so
// every refusal can be tied to one cause, and the last request goes through.
const TJson kHasDebtGoods = refusal("Không thể xóa liên hệ đang có hàng nợ");
const TJson kHasPayBook = refusal("Không thể xóa liên hệ đang có nợ");
const TJson kHasOrder = refusal("Không thể xóa khách hàng đang có giao dịch chờ xử lý");
const TJson kMissing = refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa");

TEST(ContactDelete, TheCheckSummarisesAndRefusesByTheFlags) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}});
  const std::string url = "/contact/checkDelete?contactId=" + id;
  // A null answer stands for a contact that may be deleted. The first case sets two debts at once
  // to show which refusal wins.
  const std::pair<Json, TJson> cases[] = {
      {{{"debtGoodsFromBuyer", 1}, {"debtFromBuyer", 5}}, kHasDebtGoods},  // goods debt first
      {{{"debtFromSeller", 0.0000006}}, kHasPayBook},                      // rounds to 0.000001
      {{{"debtFromSeller", 0.0000004}}, TJson()},                          // rounds to 0
      {{{"debtFromBuyer", -5}, {"debtGoodsFromSeller", -1}}, TJson()},     // only positive values
      {{{"noWaitingOrder", 1}}, kHasOrder},
  };
  // Written before each case, because set_contact changes only the fields it is given and a debt
  // from the case before would otherwise still refuse.
  const Json zero = {{"debtGoodsFromBuyer", 0},
                     {"debtGoodsFromSeller", 0},
                     {"debtFromBuyer", 0},
                     {"debtFromSeller", 0},
                     {"noWaitingOrder", 0}};
  for (const auto& [changes, answer] : cases) {
    shop.set_contact(id, zero);
    shop.set_contact(id, changes);
    TJson got = shop.get(url);
    // Only the error is compared for accepted contacts; the full answer is checked once, after the
    // loop.
    if (answer.is_null())
      EXPECT_EQ(got["error"], nullptr) << changes.dump() << got.dump();
    else
      EXPECT_EQ(got, answer) << changes.dump();
  }
  shop.set_contact(id, zero);
  // Past supplies count as completed business: they turn on hasCompletedTransaction and do not
  // refuse the deletion.
  shop.set_contact(id, {{"noSupply", 3}});
  EXPECT_EQ(shop.get(url),
            (TJson{{"error", nullptr},
                   {"info",
                    {{"hasProcessingTransaction", false},
                     {"hasCompletedTransaction", true},
                     {"hasProcessingPayBook", false},
                     {"hasProcessingDebtGoods", false}}},
                   {"confirmMessage",
                    "Nếu bạn xóa liên hệ này, thì tất cả các giao dịch liên quan đến liên hệ này sẽ không thể "
                    "thay đổi."}}));
  EXPECT_EQ(shop.get("/contact/checkDelete"), kValidate);
  EXPECT_EQ(shop.get("/contact/checkDelete?contactId=x"), kValidate);
  // The check lets the walk-in customer pass, though the delete route refuses it.
  EXPECT_EQ(shop.get("/contact/checkDelete?contactId=" + shop.session.shopId)["error"], nullptr);  // walk-in
}

TEST(ContactDelete, DeletesSoftlyAfterEveryGuard) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}});
  // Taken after the contact is created, so that the deletion alone accounts for the difference of
  // -1 at the end.
  const Json before = shop.shop();
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", "x"}}), kValidate);
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", shop.session.shopId}}),
            refusal("Không thể xóa khách hàng mặc định"));

  // An order in progress refuses, though no counter says so.
  Json order = shop.insert("SellOrders", {{"shopId", shop.session.shopId}, {"contactId", id}, {"statusOfOrder", 2}});
  // The check goes by the contact's counters, which this inserted order did not touch, so it finds
  // nothing; the delete request below finds the order itself.
  EXPECT_EQ(shop.get("/contact/checkDelete?contactId=" + id)["error"], nullptr);
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", id}}), kHasOrder);
  // With status 5 the order no longer counts as in progress, and the later guards can be reached.
  shop.set("SellOrders", "orderId", order["orderId"].get<std::string>(), {{"statusOfOrder", 5}});

  // Money kept from an order as credit refuses until it is cancelled.
  const std::string retained =
      "Khách hàng có khoản tiền thừa được giữ từ đơn hàng. Vui lòng xử lý các đơn liên quan trước.";
  // An amount with no status counts as money still held.
  shop.set("SellOrders", "orderId", order["orderId"].get<std::string>(),
           {{"extraInfo", {{"retainedChange", {{"amount", 5000}}}}}});
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", id}}), refusal(retained));
  // The amount stays at 5000; the status "canceled" alone lifts this refusal.
  shop.set("SellOrders", "orderId", order["orderId"].get<std::string>(),
           {{"extraInfo", {{"retainedChange", {{"amount", 5000}, {"status", "canceled"}}}}}});

  // A live debt offset of an order refuses.
  Json offset = shop.insert(
      "PayBooks", {{"shopId", shop.session.shopId}, {"contactId", id}, {"type", 33}, {"orderId", order["orderId"]}});
  // The order is finished and its kept money cancelled by now, so the pay book row is the only
  // thing left to refuse.
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", id}}),
            refusal("Khách hàng có đơn đang cấn trừ công nợ. Hãy hủy các đơn liên quan trước."));
  // The row stays in the table; aliveStatus 0 is enough to stop it from counting.
  shop.set("PayBooks", "payBookId", offset["payBookId"].get<std::string>(), {{"aliveStatus", 0}});

  // An old time makes the new updatedAt visible, which is what lets the sync delta pick up the
  // deletion.
  shop.set_contact(id, {{"updatedAt", "2000-01-01T00:00:00.000Z"}});
  ASSERT_EQ(shop.del("/contact/delete", {{"contactId", id}}), kOk);
  // The row can still be read after the deletion, with active set to false.
  const Json row = shop.contact(id);
  EXPECT_EQ(row["active"], false);
  EXPECT_NE(row["updatedAt"], "2000-01-01T00:00:00.000Z");
  EXPECT_EQ(number_of(shop.shop(), "noCustomer") - number_of(before, "noCustomer"), -1);  // Delete_Customer
  // A deleted contact is answered like one that never existed, by both routes.
  EXPECT_EQ(shop.del("/contact/delete", {{"contactId", id}}), kMissing);
  EXPECT_EQ(shop.get("/contact/checkDelete?contactId=" + id), kMissing);
}

}  // namespace
