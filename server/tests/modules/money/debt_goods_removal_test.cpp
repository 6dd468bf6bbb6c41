// Goods-debt entries taken out by hand through HTTP: debts deleted and
// hand-backs cancelled, their guards, and the stock and balances the route
// and the listeners put back.
#include "goods_entries_fixture.hpp"

namespace mirel::test {
namespace {

// Stands for several refusals: an unknown id, an entry of another shop, one already deleted, and
// one of the kind that the other route handles.
const TJson kNotExistDebt = refusal("Không tồn tại khoản nợ");

TEST(DebtGoodsRemoval, RefusalsLeaveEntriesAndStock) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string gone = shop.seed_contact("Bình", {{"active", false}});
  // The stock is just short of the 5 that two of the entries would take out, so a check that
  // rounded 4.9 up would let them through.
  std::string p = shop.seed_product("Vỏ", 4.9);
  std::string borrowed = shop.seed_goods(c, p, 1, 5, {{"accessToWareHouse", true}});
  std::string lent = shop.seed_goods(c, p, 2, 5);
  std::string returned = shop.seed_goods(c, p, 22, 5);
  // The amount of 1 would fit into the stock but the item's 6 does not. The refusal shows that the
  // recalled items are checked, and not the entry's amount.
  std::string recalled = shop.seed_goods(c, p, 22, 1, {{"recallItems", {{{"productId", p}, {"itemQuantity", 6}}}}});
  std::string closed_debt = shop.seed_goods(c, p, 2, 1, {{"aliveStatus", 0}});
  std::string closed_back = shop.seed_goods(c, p, 11, 1, {{"aliveStatus", 0}});
  std::string of_gone = shop.seed_goods(gone, p, 11, 1);
  std::string elsewhere = shop.seed_goods(c, p, 2, 1, {{"shopId", "other-shop"}});
  const TJson closed = refusal("Không thể thao tác với giao dịch đã đóng");
  // Delete handles the debts, types 1 and 2, and cancel the hand-backs, types 11 and 22. Sending
  // one to the other route answers that it doesn't exist, while a closed entry of the right kind
  // has a message of its own.
  const std::vector<RouteCase> cases = {
      {"delete of a hand-back", "/debtGoods/delete", {{"debtGoodsId", returned}}, kNotExistDebt},
      {"cancel of a debt", "/debtGoods/cancelPayData", {{"debtGoodsId", lent}}, kNotExistDebt},
      {"delete of a closed debt", "/debtGoods/delete", {{"debtGoodsId", closed_debt}}, closed},
      {"cancel of a closed hand-back", "/debtGoods/cancelPayData", {{"debtGoodsId", closed_back}}, closed},
      {"another shop's entry", "/debtGoods/delete", {{"debtGoodsId", elsewhere}}, kNotExistDebt},
      {"unknown", "/debtGoods/cancelPayData", {{"debtGoodsId", kUnknownId}}, kNotExistDebt},
      {"empty id", "/debtGoods/delete", {{"debtGoodsId", ""}}, kValidate},
      {"inactive contact",
       "/debtGoods/cancelPayData",
       {{"debtGoodsId", of_gone}},
       refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {"borrowed goods no longer in stock", "/debtGoods/delete", {{"debtGoodsId", borrowed}}, kOutOfStock},
      {"returned goods no longer in stock", "/debtGoods/cancelPayData", {{"debtGoodsId", returned}}, kOutOfStock},
      {"recalled item beyond the stock", "/debtGoods/cancelPayData", {{"debtGoodsId", recalled}}, kOutOfStock},
  };
  for (const RouteCase& k : cases) EXPECT_EQ(shop.del(k.route, k.body), k.answer) << k.name;
  // All eight seeded entries are still there, the one under the other shop's id included.
  EXPECT_EQ(shop.count("DebtGoods"), 8);
  EXPECT_EQ(shop.stock(p), 4.9);
  EXPECT_TRUE(shop.movements().empty());
}

TEST(DebtGoodsRemoval, DeleteTakesBorrowedGoodsOutAndRecomputes) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string p = shop.seed_product("Vỏ", 0);
  // The stock goes from 0 to 5 and the balance to -5. The later lending of 2 stays outside the
  // warehouse and brings the balance to -3, the figure that the delete has to correct.
  std::string borrowed =
      shop.create_goods({{"contactId", c}, {"productId", p}, {"type", 1}, {"amount", 5}, {"accessToWareHouse", true},
                         {"time", kDay}});
  std::string lent = shop.create_goods({{"contactId", c}, {"productId", p}, {"type", 2}, {"amount", 2},
                                        {"accessToWareHouse", false}, {"time", "2024-05-02T03:00:00.000Z"}});
  ASSERT_EQ(shop.stock(p), 5);
  ASSERT_EQ(shop.goods(lent)["debtAmount"], -3);

  // All the stock the entry brought in may go out again.
  TJson reply = shop.del("/debtGoods/delete", {{"debtGoodsId", borrowed}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(reply["customer"]["contactId"], c);
  EXPECT_EQ(reply["customer"]["debtGoodsFromSeller"], 3);  // read before the recomputation
  EXPECT_FALSE(shop.goods_exists(borrowed));
  EXPECT_EQ(shop.stock(p), 0);
  EXPECT_EQ(shop.movements().size(), 2u);  // in at the create, out at the delete
  // With the borrowed 5 gone, the surviving entry is recomputed from zero: its balance moves from
  // -3 to 2, and the debt changes from the seller's side to the buyer's.
  Json later = shop.goods(lent);
  EXPECT_EQ(later["debtAmount"], 2);
  EXPECT_EQ(later["isLatest"], true);
  EXPECT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 2);
  EXPECT_EQ(number_of(shop.contact(c), "debtGoodsFromSeller"), 0);

  // A second delete of the same entry finds nothing and moves no stock.
  EXPECT_EQ(shop.del("/debtGoods/delete", {{"debtGoodsId", borrowed}}), kNotExistDebt);
  // A lent debt never checks the stock, and its goods come back.
  ASSERT_TRUE(ok(shop.del("/debtGoods/delete", {{"debtGoodsId", lent}})));
  EXPECT_EQ(shop.stock(p), 0);  // kept out of the warehouse: nothing moves
  EXPECT_EQ(shop.count("DebtGoods"), 0);
}

TEST(DebtGoodsRemoval, CancelPutsBackAOneProductHandBack) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string p = shop.seed_product("Vỏ", 5);
  // Seeding moves no stock, so the balances 8 and 3 and the latest mark are written by hand, as if
  // 5 of the 8 lent had been returned.
  std::string debt = shop.seed_goods(c, p, 2, 8, {{"debtAmount", 8}});
  std::string back = shop.seed_goods(c, p, 22, 5, {{"debtAmount", 3}, {"isLatest", true},
                                                   {"time", "2024-05-02T03:00:00.000Z"}});
  TJson reply = shop.del("/debtGoods/cancelPayData", {{"debtGoodsId", back}});
  // The reply is compared whole: unlike a delete, a cancel returns no customer.
  EXPECT_EQ(reply, kOk);
  EXPECT_FALSE(shop.goods_exists(back));
  EXPECT_EQ(shop.stock(p), 0);  // the whole stock was enough
  EXPECT_EQ(shop.movements().size(), 1u);
  // The mark passes back to the debt, and with it the balance of 8 before the hand-back.
  EXPECT_EQ(shop.goods(debt)["isLatest"], true);
  EXPECT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 8);
  EXPECT_EQ(shop.row("Products", p)["debtGoodsFromBuyer"], 8);
}

TEST(DebtGoodsRemoval, CancelOfAMultiRecallComparesTheFirstItemOfEachProduct) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string a = shop.seed_product("Vỏ A", 3);
  std::string retired = shop.seed_product("Vỏ cũ", 0, {{"active", false}});
  // Product a is listed twice, with 3 and 4. The check compares the first item's 3 with the stock
  // of 3 and passes, and then both are taken out: 3 - 7 = -4. The inactive product is neither
  // checked, though 9 exceeds its stock of 0, nor moved.
  std::string by_contact = shop.seed_goods(
      c, a, 22, 7,
      {{"recallItems",
        {{{"productId", a}, {"itemQuantity", 3}}, {{"productId", a}, {"itemQuantity", 4}},
         {{"productId", retired}, {"itemQuantity", 9}}}}});
  ASSERT_EQ(shop.del("/debtGoods/cancelPayData", {{"debtGoodsId", by_contact}}), kOk);
  EXPECT_EQ(shop.stock(a), -4);  // the listener takes every item out again
  EXPECT_EQ(shop.stock(retired), 0);

  // A hand-back by the shop comes back into the stock without a check.
  std::string by_shop = shop.seed_goods(c, a, 11, 2, {{"recallItems", {{{"productId", a}, {"itemQuantity", 2}}}}});
  ASSERT_EQ(shop.del("/debtGoods/cancelPayData", {{"debtGoodsId", by_shop}}), kOk);
  EXPECT_EQ(shop.stock(a), -2);
  EXPECT_EQ(shop.count("DebtGoods"), 0);
  // One movement for each cancel, although the first entry lists several items.
  EXPECT_EQ(shop.movements().size(), 2u);
}

// A hand-back written by the multi-recall route is undone whole: the goods
// leave the stock again and the balance it settled is owed once more.
TEST(DebtGoodsRemoval, CancelUndoesARecordedMultiRecall) {
  GoodsShop shop;
  std::string c = shop.seed_contact("An");
  std::string p = shop.seed_product("Vỏ", 2);
  // The lending stays out of the warehouse, so the stock of 2 is untouched and the movements
  // counted at the end belong to the recall and its cancel.
  std::string debt = shop.create_goods({{"contactId", c}, {"productId", p}, {"type", 2}, {"amount", 4},
                                        {"accessToWareHouse", false}, {"time", kDay}});
  const TJson item = {{"productId", p}, {"itemQuantity", 3}, {"productName", "Vỏ"}};
  // The items are grouped under their product's id, even for a single product. Taking back 3 of
  // the 4 lent raises the stock from 2 to 5 and leaves a balance of 1.
  ASSERT_EQ(shop.post("/debtGoods/processMultiRecall",
                      {{"contactId", c},
                       {"time", "2024-05-02T03:00:00.000Z"},
                       {"multiRecallInfo", {{p, {{"recallItems", {item}}}}}}}),
            kOk);
  // The route's reply doesn't carry the id of the entry it wrote, so the hand-back is looked up by
  // its type. The size is asserted first because the cancel reads the first row.
  auto hand_backs = shop.rows("DebtGoods", {StoreFilter::Eq("type", 22)});
  ASSERT_EQ(hand_backs.size(), 1u);
  ASSERT_EQ(shop.stock(p), 5);
  ASSERT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 1);

  EXPECT_EQ(shop.del("/debtGoods/cancelPayData", {{"debtGoodsId", hand_backs[0]["debtGoodsId"]}}), kOk);
  // The debt alone remains. Stock and balance are back at 2 and 4, their values before the recall.
  EXPECT_EQ(shop.count("DebtGoods"), 1);
  EXPECT_EQ(shop.stock(p), 2);
  EXPECT_EQ(shop.movements().size(), 2u);
  EXPECT_EQ(shop.goods(debt)["isLatest"], true);
  EXPECT_EQ(shop.contact(c)["debtGoodsFromBuyer"], 4);
}

}  // namespace
}  // namespace mirel::test
