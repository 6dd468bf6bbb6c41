// Debt clearing and its cancel through HTTP: the oldest debts first, the
// pair of entries, the refusals, and the undo from either entry.
#include "paybook_fixture.hpp"

namespace mirel::test {
namespace {

// Creation order in the tests follows these times, so kOld entries are both the earliest dated and
// the first stored.
const std::string kOld = "2024-05-01T03:00:00.000Z";
const std::string kNew = "2024-05-02T03:00:00.000Z";

// The buyer side owes 100 + 200 = 300 and the seller side 60 + 70 = 130, so 130 is cleared from
// both.
TEST(PayBookClearing, SettlesTheSmallerSideOldestFirstAndCancelRestoresIt) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string buyer_old = shop.create_debt(c, 2, 100, kOld);
  std::string buyer_new = shop.create_debt(c, 2, 200, kNew);
  std::string seller_a = shop.create_debt(c, 1, 60, kOld);
  std::string seller_b = shop.create_debt(c, 1, 70, kNew);

  TJson reply = shop.post("/paybook/clearingDebt", {{"contactId", c}});
  EXPECT_EQ(reply, TJson({{"error", nullptr}, {"totalAmount", 130}}));
  EXPECT_EQ(shop.entry(seller_a)["remain"], 0);
  EXPECT_EQ(shop.entry(seller_b)["remain"], 0);
  EXPECT_EQ(shop.entry(buyer_old)["remain"], 0);
  EXPECT_EQ(shop.entry(buyer_old)["paid"], 100);
  // The older buyer debt takes 100 of the 130, and the remaining 30 comes off this one: 200 - 30 =
  // 170.
  EXPECT_EQ(shop.entry(buyer_new)["remain"], 170);
  auto shop_side = shop.entries_of_type(33);
  auto contact_side = shop.entries_of_type(44);
  ASSERT_EQ(shop_side.size(), 1u);
  ASSERT_EQ(contact_side.size(), 1u);
  // Array equality counts the order, so this also checks that the older seller debt is listed
  // first.
  EXPECT_EQ(shop_side[0]["payForIds"], Json({seller_a, seller_b}));
  EXPECT_EQ(contact_side[0]["mapAmount"], Json({{buyer_old, 100}, {buyer_new, 30}}));
  EXPECT_EQ(shop_side[0]["time"], contact_side[0]["time"]);
  EXPECT_EQ(contact_side[0]["amount"], 130);
  // A clearing entry is not itself a debt and moves no money, so it has neither an open remainder
  // nor a money source.
  EXPECT_TRUE(contact_side[0]["remain"].is_null());
  EXPECT_TRUE(contact_side[0]["typeOfMoneyId"].is_null());
  EXPECT_EQ(contact_side[0]["note"], "Khách cấn trừ nợ cần trả cho shop");
  EXPECT_EQ(shop.contact(c)["debtFromBuyer"], 170);
  EXPECT_EQ(shop.contact(c)["debtFromSeller"], 0);

  // Cancelling by the contact-side entry names the shop-side one.
  TJson cancel = shop.del("/paybook/cancelClearingDebt", {{"payBookId", contact_side[0]["payBookId"]}});
  ASSERT_TRUE(ok(cancel)) << cancel.dump();
  EXPECT_EQ(cancel["otherPayBook"]["payBookId"], shop_side[0]["payBookId"]);
  // Naming one entry of the pair must remove both; the sum is 0 only when neither type is left.
  EXPECT_EQ(shop.entries_of_type(33).size() + shop.entries_of_type(44).size(), 0u);
  // The undo adds back the share kept in mapAmount: 170 + 30 = 200, and 0 + 100 for the older
  // debt.
  EXPECT_EQ(shop.entry(buyer_new)["remain"], 200);
  EXPECT_EQ(shop.entry(buyer_old)["remain"], 100);
  EXPECT_EQ(shop.entry(buyer_old)["paid"], 0);
  EXPECT_EQ(shop.entry(seller_b)["remain"], 70);
  EXPECT_EQ(shop.contact(c)["debtFromBuyer"], 300);
  EXPECT_EQ(shop.contact(c)["debtFromSeller"], 130);
}

// Both sides are equal here, so the clearing closes both debts and the cancel has to reopen each
// at 100.
TEST(PayBookClearing, CancelFromTheShopSideEntry) {
  PayBookShop shop;
  std::string c = shop.seed_contact("An");
  std::string buyer = shop.create_debt(c, 2, 100, kOld);
  std::string seller = shop.create_debt(c, 1, 100, kOld);
  // ASSERT ends the test on a failed clearing, before the index [0] below reads an empty list.
  ASSERT_TRUE(ok(shop.post("/paybook/clearingDebt", {{"contactId", c}})));
  std::string shop_side = shop.entries_of_type(33)[0]["payBookId"];
  TJson cancel = shop.del("/paybook/cancelClearingDebt", {{"payBookId", shop_side}});
  ASSERT_TRUE(ok(cancel)) << cancel.dump();
  EXPECT_EQ(cancel["otherPayBook"]["type"], 44);
  EXPECT_EQ(shop.entry(buyer)["remain"], 100);
  EXPECT_EQ(shop.entry(seller)["remain"], 100);
  EXPECT_EQ(shop.del("/paybook/cancelClearingDebt", {{"payBookId", shop_side}}), refusal("Không tồn tại khoản nợ"));
}

TEST(PayBookClearing, Refusals) {
  PayBookShop shop;
  std::string one_sided = shop.seed_contact("An");
  shop.create_debt(one_sided, 2, 100, kOld);
  // seed_entry sets remain to the amount, so the seller side exists as a row but counts as
  // settled, leaving the contact one-sided.
  shop.seed_entry(one_sided, 1, 0.0000005, kOld);  // not open: below a millionth
  std::string renter = shop.seed_contact("Bình");
  shop.create_debt(renter, 2, 100, kOld);
  shop.create_debt(renter, 1, 50, kOld);
  // Both sides of this contact are open without this entry, so the rental reference alone causes
  // the refusal: one such debt blocks the clearing of all the others.
  shop.seed_entry(renter, 1, 10, kNew, {{"referFromName", "Rent_Order"}, {"referFromId", "R1"}});
  std::string debt = shop.create_debt(renter, 2, 10, kNew);
  const std::vector<RouteCase> cases = {
      {"one side", "/paybook/clearingDebt", {{"contactId", one_sided}}, refusal("Dữ liệu chưa hợp lệ")},
      {"unknown contact", "/paybook/clearingDebt", {{"contactId", "nobody"}}, refusal("Dữ liệu chưa hợp lệ")},
      {"rental debt",
       "/paybook/clearingDebt",
       {{"contactId", renter}},
       refusal("Chưa hỗ trợ cấn trừ nợ khi có giao dịch nợ phát sinh từ đơn cho thuê")},
      {"not an object", "/paybook/clearingDebt", TJson::array({1}), kValidate},
      {"cancel of a debt", "/paybook/cancelClearingDebt", {{"payBookId", debt}}, refusal("Không tồn tại khoản nợ")},
  };
  for (const RouteCase& k : cases) {
    // send picks the method from the path: DELETE for the cancel route, POST for clearingDebt.
    TJson answer = shop.send(k.route, k.body);
    EXPECT_EQ(answer, k.answer) << k.name;
  }
  // No refused request may leave half of a pair behind or touch a debt's remainder.
  EXPECT_EQ(shop.entries_of_type(33).size(), 0u);
  EXPECT_EQ(shop.entry(debt)["remain"], 10);
}

}  // namespace
}  // namespace mirel::test
