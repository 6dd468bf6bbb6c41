// A completed rental's own returns (POST /returnOrder/create naming it as
// parent), over HTTP: while one stands the rental's cancel is refused on
// both routes and writes nothing, whatever its returnLevel says; once the
// returns are cancelled it goes through. And the stock such a return moves,
// and its cancel takes back: only the goods the rental's completion left out
// (none for a plain completion, the reduced-value goods of a completion with
// recall), so the warehouse holds what the shop has.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "../accounting/made_goods.hpp"
#include "../accounting/return_books.hpp"
#include "rent_move_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace rent_returns_test {

// Before the returns of the fixture (kReturnTime), which must follow it.
const std::string kBroughtBack = "2024-05-07T02:20:00.000Z";
const std::string kPaybookHistory =
    "Đơn này đã có lịch sử trả nợ nên không thể hủy. Vui lòng hủy lịch sử trả nợ của đơn này trước khi thực hiện "
    "Hủy đơn!";
const std::string kReturnItem = "Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!";

struct RentReturnShop : RentMoveShop {
  std::string dress = product("Váy", 10, 40000);
  // Loses value on rent: the completion leaves it out of stock.
  std::string hat = product("Nón", 10, 10000, {{"hasReducedValue", true}});
  // A gas bottle comes back empty: its recall product takes its place.
  std::string shell = product("Vỏ bình", 10, 5000);
  std::string bottle = product("Bình gas", 10, 20000, {{"recallId", shell}});
  // Handed back in excess at a completion with recall.
  std::string gift = product("Quà", 10, 1000);

  RentReturnShop() { open_tax_data(*this); }

  // A rental of the lines with the deposit, picked up and completed by the
  // plain road or the recall road (with `recalls`), handing nothing back.
  std::string completed(const std::vector<TJson>& lines, double deposit, bool recall,
                        const TJson& recalls = TJson::array()) {
    const std::string id = rented(booking(lines, deposit))["orderId"];
    picked_up(id);
    TJson body = complete_body(0, 0, {{"time", kBroughtBack}});
    if (recall) body["recalls"] = recalls;
    const TJson done = put(std::string(recall ? "/rentOrder/processCompleteWithRecall/" : "/rentOrder/processComplete/") + id, body);
    EXPECT_TRUE(ok(done)) << done.dump();
    return id;
  }

  TJson cancel(const std::string& id, double money) {
    return put("/rentOrder/processCancel/" + id,
               {{"typeOfMoneyId", kCashMoney}, {"moneyCancel", money}, {"note", "khách đổi ý"}});
  }
  TJson cancel_clean(const std::string& id) { return put("/rentOrder/processCancelClean/" + id, TJson::object()); }

  // Every table a cancel or its listeners write, for "nothing written".
  std::vector<Json> written() {
    std::vector<Json> all;
    for (const char* table : {"SellOrders", "SellLines", "OrderPays", "CashBooks", "PayBooks", "TaxLines", "Products",
                              "Shops", "Contacts", "ShiftLines", "WareHouses", "WareHouseLines"})
      all.push_back(Json(rows(table, {})));
    return all;
  }
};

TEST(RentReturns, CancelRefusedWhileAReturnStands) {
  RentReturnShop shop;
  // Paid in full by the deposit: returnLevel 0 after the completion, 1 after
  // the return.
  const std::string settled = shop.completed({CreateShop::line(shop.dress, 2, 100000)}, 200000, false);
  // 100.000 owed back and none handed (returnLevel 10); after the return a
  // cashback of all of it writes returnLevel 0 over the return's 1.
  const std::string owed = shop.completed({CreateShop::line(shop.dress, 2, 100000)}, 300000, false);
  // A returnLevel 10 alone (no return) does not hold a cancel.
  const std::string untouched = shop.completed({CreateShop::line(shop.dress, 1, 100000)}, 150000, false);
  EXPECT_EQ(shop.order(untouched)["returnLevel"], 10);

  const std::string settled_return = give_back_each(shop, settled, 1);
  const std::string owed_return = give_back_each(shop, owed, 1);
  const TJson cashback = shop.post("/rentOrder/createCashback",
                                   {{"orderId", owed}, {"typeOfMoneyId", kCashMoney}, {"moneyPay", 100000}});
  ASSERT_TRUE(ok(cashback)) << cashback.dump();
  EXPECT_EQ(shop.order(owed)["returnLevel"], 0);
  ASSERT_FALSE(books_of(shop, {settled}).empty());

  struct Case {
    const char* name;
    std::string id;
    bool clean;
  };
  const Case cases[] = {{"plain cancel", settled, false},
                        {"clean cancel", settled, true},
                        {"plain cancel, returnLevel written over", owed, false},
                        {"clean cancel, returnLevel written over", owed, true}};
  const auto before = shop.written();
  for (const Case& c : cases) {
    const TJson answer = c.clean ? shop.cancel_clean(c.id) : shop.cancel(c.id, 200000);
    EXPECT_EQ(answer["error"], "ERROR") << c.name << answer.dump();
    EXPECT_EQ(answer.value("ms", ""), kReturnItem) << c.name;
    EXPECT_EQ(answer.value("errorHelpLink", ""), "https://mirel.vn/huong-dan/video/huy-don-da-co-don-tra-hang")
        << c.name;
  }
  EXPECT_EQ(shop.written(), before);

  ASSERT_TRUE(ok(shop.cancel_clean(untouched)));
  // A cancelled return holds the rental no longer.
  cancel_return(shop, settled_return);
  cancel_return(shop, owed_return);
  const TJson plain = shop.cancel(settled, 200000);
  EXPECT_TRUE(ok(plain)) << plain.dump();
  // What holds the other now is the pay-book entry its cashback left.
  EXPECT_EQ(shop.cancel_clean(owed).value("ms", ""), kPaybookHistory);
  for (const std::string& id : {settled, untouched}) EXPECT_EQ(shop.order(id)["statusOfOrder"], 6) << id;
}

// The stock of each product of the shop, 10 before anything is rented.
struct Stock {
  double dress = 10, hat = 10, bottle = 10, shell = 10, gift = 10;
  bool operator==(const Stock&) const = default;
  friend void PrintTo(const Stock& s, std::ostream* os) {
    *os << "dress " << s.dress << ", hat " << s.hat << ", bottle " << s.bottle << ", shell " << s.shell << ", gift "
        << s.gift;
  }
};

TEST(RentReturns, StockAfterAReturnIsWhatTheShopHas) {
  struct Case {
    const char* name;
    std::vector<std::string RentReturnShop::*> rented;  // 2 of each
    bool recall;
    Stock completed;  // after the completion; the return and its cancel leave
    Stock returned;   // this after the return of 1 of each line
    std::size_t movements;  // the return's warehouse movements
  };
  using S = RentReturnShop;
  const Case cases[] = {
      {"plain completion", {&S::dress}, false, {}, {}, 0},
      // The dress comes back at the completion, the hat does not; the gift
      // comes in as the recall's own return.
      {"recall road, reduced value",
       {&S::dress, &S::hat},
       true,
       {.hat = 8, .gift = 11},
       {.hat = 9, .gift = 11},
       1},
      {"recall road, recall carrier", {&S::bottle}, true, {.bottle = 8, .shell = 12, .gift = 11},
       {.bottle = 8, .shell = 12, .gift = 11},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RentReturnShop shop;
    const auto stock = [&shop] {
      return Stock{shop.stock_of(shop.dress), shop.stock_of(shop.hat), shop.stock_of(shop.bottle),
                   shop.stock_of(shop.shell), shop.stock_of(shop.gift)};
    };
    std::vector<TJson> lines;
    for (auto member : c.rented) lines.push_back(CreateShop::line(shop.*member, 2, 100000));
    const TJson recalls = TJson::array({{{"productId", shop.gift}, {"itemQuantity", 1}, {"price", 1000}}});
    const std::string id = shop.completed(lines, 200000.0 * lines.size(), c.recall, recalls);
    EXPECT_EQ(stock(), c.completed);

    const std::string ret = give_back_each(shop, id, 1);
    EXPECT_EQ(stock(), c.returned);
    EXPECT_EQ(shop.rows("WareHouses", {StoreFilter::Eq("referFromId", ret)}).size(), c.movements);
    // The money side stays: the refund is paid back.
    EXPECT_EQ(number_of(shop.order_row(ret), "moneyPay"), 100000.0 * lines.size());

    cancel_return(shop, ret);
    EXPECT_EQ(stock(), c.completed);
  }
}

}  // namespace rent_returns_test
