// The books after POST /contact/merge, over HTTP: a moved pay-book debt's
// cash entry still follows its edits, so every money source's balance stays
// the sum of its cash entries, and the kept contact gets the per-product
// summary of the goods debts it took over.
#include <map>
#include <tuple>

#include "goods_entries_fixture.hpp"

namespace mirel::test {
namespace {

struct MergedBooks : GoodsShop {
  void merge(const std::string& from, const std::string& to) {
    ASSERT_EQ(post("/contact/merge", {{"fromId", from}, {"toId", to}}), kOk);
  }

  // Every money source named by a cash entry or by the shop's balances, with
  // its balance and the signed sum of its cash entries (receipts in,
  // payments out).
  void expect_balances_match_cash_entries() {
    std::map<std::string, double> sums;
    const Json map = shop().value("mapSourceMoney", Json::object());
    for (auto it = map.begin(); it != map.end(); ++it) sums[it.key()] = 0;
    for (const Json& entry : rows("CashBooks", {StoreFilter::Eq("shopId", session.shopId)}))
      sums[entry.value("typeOfMoneyId", "")] +=
          (entry.value("type", 0) == kCashReceipt ? 1 : -1) * number_of(entry, "amount");
    for (const auto& [source, sum] : sums) EXPECT_EQ(balance(source), sum) << source;
  }
};

TEST(MergedContactBooks, AMovedDebtsCashEntryFollowsItsNewAmount) {
  MergedBooks shop;
  const std::string from = shop.seed_contact("An");
  const std::string to = shop.seed_contact("Bình");
  TJson reply = shop.post("/paybook/create", {{"contactId", from},
                                              {"type", 1},
                                              {"amount", 300},
                                              {"time", kDay},
                                              {"typeOfMoneyId", kBankSourceId}});
  ASSERT_TRUE(ok(reply)) << reply.dump();
  const std::string debt = reply["payBook"].value("payBookId", "");
  const std::vector<Json> receipts = shop.rows("CashBooks", {StoreFilter::Eq("referFromId", debt)});
  ASSERT_EQ(receipts.size(), 1u);
  const std::string receipt = receipts.front().value("cashBookId", "");
  shop.expect_balances_match_cash_entries();

  shop.merge(from, to);
  ASSERT_EQ(shop.entry(debt)["contactId"], to);
  ASSERT_TRUE(ok(shop.put("/paybook/update", {{"payBookId", debt}, {"amount", 500}})));

  EXPECT_EQ(shop.row("CashBooks", receipt)["amount"], 500);
  EXPECT_EQ(shop.entry(debt)["amount"], 500);
  shop.expect_balances_match_cash_entries();
  EXPECT_EQ(shop.contact(to)["debtFromSeller"], 500);
}

TEST(MergedContactBooks, TheKeptContactGetsTheSummaryOfTheGoodsDebtsItTookOver) {
  MergedBooks shop;
  const std::string from = shop.seed_contact("An");
  const std::string to = shop.seed_contact("Bình");
  const std::string lent = shop.seed_product("Vỏ", 5, {{"skuCode", "VO"}});
  const std::string borrowed = shop.seed_product("Bình gas", 5, {{"skuCode", "BG"}});
  for (const auto& [product, type, amount] : {std::tuple{lent, 2, 3}, std::tuple{borrowed, 1, 2}})
    shop.create_goods({{"contactId", from}, {"productId", product}, {"type", type}, {"amount", amount},
                       {"time", kDay}, {"accessToWareHouse", false}});
  const Json summary = shop.contact(from)["infoDebtGoods"];
  ASSERT_EQ(summary.size(), 2u) << summary.dump();

  shop.merge(from, to);
  const Json kept = shop.contact(to);
  ASSERT_EQ(kept["infoDebtGoods"].size(), 2u) << kept.dump();
  EXPECT_EQ(kept["infoDebtGoods"][lent], summary[lent]);
  EXPECT_EQ(kept["infoDebtGoods"][borrowed], summary[borrowed]);
  EXPECT_EQ(kept["infoDebtGoods"][lent]["debtAmount"], 3);
  EXPECT_EQ(kept["infoDebtGoods"][borrowed]["debtAmount"], -2);
  EXPECT_EQ(kept["debtGoodsFromBuyer"], 3);
  EXPECT_EQ(kept["debtGoodsFromSeller"], 2);
}

}  // namespace
}  // namespace mirel::test
