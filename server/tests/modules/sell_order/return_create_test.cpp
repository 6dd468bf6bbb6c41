// POST /returnOrder/create: returns of a sold order (codes, return levels,
// what is left of each sold line), free returns, the refusals (nothing
// written), and what the listeners of kCreateReturnOrder make of it.
#include <gtest/gtest.h>

#include <regex>

#include "modules/money/book_kinds.hpp"
#include "sale_return_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Most tests sell through the API, build a return body from the sold line in the reply, post it
// and read the stored rows. ReturnShop supplies the calls: returned expects success and hands back
// the order, while create_return gives the raw answer for refusals. A return line points at its
// sold line through parentLineId, and what is left of that line limits the next return. The sale's
// returnLevel goes to 1 while something is left and to 2 once the returns are finished. Refusals
// are checked by counting rows before and after.
const TJson kNotOfOrder = refusal("Có sản phẩm trả không thuộc đơn bán gốc");

// Both numbers are passed as text because the message prints them; too_many("2", "1") is the
// answer when 2 are asked for and 1 is left.
TJson too_many(const char* asked, const char* left) {
  return refusal(std::string("Số lượng trả (") + asked + ") vượt quá số còn lại của sản phẩm trên đơn bán gốc (" +
                 left + ")");
}

// The match covers the whole string, so HT- must be followed by exactly six capital letters. A
// numbered code such as HT1-… fails it, which keeps the two kinds of code apart.
bool random_return_code(const TJson& code) {
  return code.is_string() && std::regex_match(code.get<std::string>(), std::regex("HT-[A-Z]{6}"));
}

// Adds the two money books to the fixture's own count, so a refusal that left only a book entry
// behind would still change the total.
std::int64_t written_rows(ReturnShop& shop) {
  return shop.written_rows() + shop.count("CashBooks") + shop.count("PayBooks");
}

// Three are sold, then 2 and 1 come back, with a refused return in between. The refusal must not
// use up a number: the next accepted return is still HT2.
TEST(ReturnCreate, ReturnsOfASaleAreNumberedAndTakeWhatIsLeft) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000)});
  const std::string id = sale["orderId"];
  const TJson& line = sale["SellLines"][0];
  const std::string code = sale["orderCode"];

  const TJson first = shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(line, 2, 10000)}));
  EXPECT_EQ(first["orderCode"], "HT1-" + code);
  EXPECT_EQ(first["kindOfOrder"], -1);
  EXPECT_EQ(first["statusOfOrder"], 7);
  EXPECT_EQ(first["parentId"], id);
  EXPECT_EQ(first["contactId"], shop.customer);
  EXPECT_EQ(first["employeeId"], sale["employeeId"]);
  EXPECT_EQ(first["time"], kReturnTime);
  // The status history is keyed by status and starts with 7 alone; nothing is carried over from
  // the sale.
  EXPECT_EQ(first["trackingTime"], (TJson{{"7", kReturnTime}}));
  EXPECT_EQ(first["netAmount"], 20000);
  EXPECT_EQ(first["moneyPay"], 20000);
  EXPECT_EQ(first["moneyCost"], 8000);
  // Two at 10000 make 20000, two at a cost of 4000 make 8000, and the profit is the difference,
  // 12000.
  EXPECT_EQ(first["moneyProfit"], 12000);
  EXPECT_EQ(first["moneyDiscount"], 0);
  EXPECT_EQ(first["extraInfo"], TJson::object());
  EXPECT_TRUE(first["optionOrderCode"].is_string() && !first["optionOrderCode"].get<std::string>().empty());
  ASSERT_EQ(first["SellLines"].size(), 1u);
  const TJson& back = first["SellLines"][0];
  // This link is what later returns are counted against. The cost and the classification come from
  // the sold line as well, so the return is valued as the goods were sold.
  EXPECT_EQ(back["parentLineId"], line["orderLineId"]);
  EXPECT_EQ(back["priceCost"], line["priceCost"]);
  EXPECT_EQ(back["classifyId"], line["classifyId"]);
  EXPECT_EQ(back["kindOfOrder"], -1);
  EXPECT_EQ(back["orderStatus"], 7);
  EXPECT_EQ(back["Product"]["productName"], "Trà");
  EXPECT_EQ(number_of(shop.order_row(id), "returnLevel"), 1);

  // 2 more of the 1 left is refused; the last 1 ends the returns of the sale.
  EXPECT_EQ(shop.create_return(ReturnShop::return_body(id, {ReturnShop::give_back(line, 2, 10000)})),
            too_many("2", "1"));
  const TJson second = shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(line, 1, 10000)}));
  EXPECT_EQ(second["orderCode"], "HT2-" + code);
  // With 2 + 1 = 3 of 3 given back, the level moves from 1 to 2.
  EXPECT_EQ(number_of(shop.order_row(id), "returnLevel"), 2);
  // Nothing is left to give back: the line is no longer the order's to return.
  EXPECT_EQ(shop.create_return(ReturnShop::return_body(id, {ReturnShop::give_back(line, 1, 10000)})), kNotOfOrder);
}

// Fractional lines given back in two parts, of plain goods, a complex
// product, a combo and a completed rental: the rest is offered exactly as
// it was typed and goes back in full.
TEST(ReturnCreate, TheRestOfAFractionalLineIsOfferedExactlyAndGoesBack) {
  // One stock of tea and milk serves all the splits. The latte and the combo keep no stock of
  // their own: they draw on their ingredients, a combo on two lattes and so on 1 milk and 2 teas.
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 20, 4000);
  const std::string milk = shop.product("Sữa", 20, 3000);
  const std::string latte = shop.product("Latte", 0, 0,
                                         {{"type", 2},
                                          {"enableInventory", false},
                                          {"ingredientIds", {milk, tea}},
                                          {"ingredientQuantities", {{milk, 0.5}, {tea, 1}}}});
  const std::string combo = shop.product(
      "Combo", 0, 0,
      {{"type", 4}, {"enableInventory", false}, {"ingredientIds", {latte}}, {"ingredientQuantities", {{latte, 2}}}});
  // A rental completed on the customer, its line of tea seeded.
  const auto rented = [&](double quantity) {
    // Seeded rather than sold through the API, so the order and its line hold just the values
    // given here plus the fixture's defaults.
    const std::string id =
        shop.seed_order({{"statusOfOrder", 5}, {"kindOfOrder", 3}, {"contactId", shop.customer}, {"orderCode", "TH1"}});
    shop.seed_line(id, {{"productId", tea}, {"quantity", quantity}, {"classifyId", "c-Trà"}, {"priceCost", 4000}});
    return shop.order_row(id);
  };
  struct Split {
    std::string product;  // empty: a rental of tea
    double sold, first, rest;
    // Kept as text so that the written digits are compared, not a number close to them.
    const char* offered;
  };
  // Several of these go wrong with plain doubles: 0.3 - 0.1 gives 0.19999999999999998 and 0.7 -
  // 0.3 gives 0.39999999999999997. The rest typed by the user, 0.2 or 0.4, would then exceed what
  // is left and be refused.
  const std::vector<Split> splits = {
      {tea, 0.3, 0.1, 0.2, "0.2"},   {tea, 0.7, 0.3, 0.4, "0.4"},   {tea, 1.1, 1, 0.1, "0.1"},
      {tea, 2.5, 0.7, 1.8, "1.8"},   {latte, 0.3, 0.1, 0.2, "0.2"}, {latte, 0.7, 0.3, 0.4, "0.4"},
      {combo, 0.3, 0.1, 0.2, "0.2"}, {combo, 0.7, 0.3, 0.4, "0.4"}, {"", 0.3, 0.1, 0.2, "0.2"},
  };
  for (const Split& split : splits) {
    // Names the product and the split in a failure message, since the loop body is the same for
    // every row.
    SCOPED_TRACE(split.product + " " + std::to_string(split.sold) + " - " + std::to_string(split.first));
    const TJson sale =
        split.product.empty() ? rented(split.sold) : shop.sold({CreateShop::line(split.product, split.sold, 10000)});
    const std::string id = sale["orderId"];
    // A sale's reply already carries its lines, but the rental is a bare order row, so its line is
    // read from the store.
    const TJson line = split.product.empty() ? TJson(shop.lines_of(id).at(0)) : sale["SellLines"][0];
    shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(line, split.first, 10000)}));
    const TJson data = shop.return_data(id);
    ASSERT_EQ(data["SellLines"].size(), 1u) << data.dump();
    // dump() prints the shortest digits that identify the double, so a rest that is off in the
    // last place shows as a long fraction.
    EXPECT_EQ(data["SellLines"][0]["quantity"].dump(), split.offered);
    shop.returned(ReturnShop::return_body(id, {ReturnShop::give_back(line, split.rest, 10000)}));
    EXPECT_EQ(number_of(shop.order_row(id), "returnLevel"), 2);
    // After the second part the line has to vanish from the offer; a remainder of some tiny
    // fraction would keep it there.
    EXPECT_EQ(shop.return_data(id)["SellLines"], TJson::array());
  }

  // Two lines of one return share the rest of their sold line exactly.
  const TJson sale = shop.sold({CreateShop::line(tea, 0.3, 10000)});
  const TJson& line = sale["SellLines"][0];
  // As doubles 0.1 + 0.2 is 0.30000000000000004, more than the 0.3 sold, so a plain sum would
  // refuse the second line.
  shop.returned(ReturnShop::return_body(
      sale["orderId"], {ReturnShop::give_back(line, 0.1, 10000), ReturnShop::give_back(line, 0.2, 10000)}));
  EXPECT_EQ(number_of(shop.order_row(sale["orderId"]), "returnLevel"), 2);
}

// Goods sold in fractions and taken back in parts: the stock reads exactly
// what it was (as doubles add, 9.999999999999998, 2.9999999999999996,
// 0.9999999999999999 or 10.000000000000002), and the whole of it sells,
// leaving exactly none.
TEST(ReturnCreate, AStockSoldAndTakenBackInPartsReadsWhatItWasAndSellsWhole) {
  // Covers the stock side of the same rounding problem, where an error would build up in the
  // product's quantity instead of in the line's rest.
  ReturnShop shop;
  struct Split {
    double stock;
    std::vector<double> sold;                  // one sale of each
    // Indexed together with sold: returns[i] belongs to sold[i], so the two lists must have the
    // same length.
    std::vector<std::vector<double>> returns;  // per sale, its returns in turn
  };
  const std::vector<Split> splits = {
      {10, {0.3}, {{0.1, 0.2}}},
      {3, {0.7}, {{0.3, 0.4}}},
      {1, {0.3, 0.1}, {{0.3}, {0.1}}},
      {10, {0.6}, {{0.3, 0.3}}},
  };
  int n = 0;
  for (const Split& split : splits) {
    // A new product for each split starts from an exact stock, so rounding from one split cannot
    // reach the next.
    const std::string tea = shop.product("Trà " + std::to_string(++n), split.stock, 4000);
    SCOPED_TRACE(n);
    for (std::size_t i = 0; i < split.sold.size(); ++i) {
      // A sale is fully returned before the next one is made, so the stock steps down and back up
      // once per sale.
      const TJson sale = shop.sold({CreateShop::line(tea, split.sold[i], 10000)});
      for (double part : split.returns[i])
        shop.returned(ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], part, 10000)}));
    }
    // Compared exactly on purpose; a tolerance would hide the error this test looks for.
    EXPECT_EQ(shop.stock_of(tea), split.stock);
    shop.sold({CreateShop::line(tea, split.stock, 10000)});  // refused "… hết hàng" when short by a hair
    // Exactly 0 matters as much as the sale being accepted: a leftover above zero would still
    // count as stock.
    EXPECT_EQ(shop.stock_of(tea), 0);
  }
}

// Pays back less than the goods are worth, so one return shows three separate effects: goods in,
// cash out and a debt for the rest.
TEST(ReturnCreate, ListenersBookStockRefundAndShopCounters) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000)});
  // Taken after the sale, so the differences below belong to the return alone.
  const Json shop_before = shop.shop();
  TJson body = ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], 2, 10000)});
  body["moneyPay"] = 15000;  // 5000 of the 20000 stays owed to the customer
  const TJson ret = shop.returned(body);
  const std::string id = ret["orderId"];

  EXPECT_EQ(shop.stock_of(tea), 9);  // 10 - 3 sold + 2 back
  const Json after = shop.shop();
  EXPECT_EQ(number_of(after, "noQuantityWareHouse") - number_of(shop_before, "noQuantityWareHouse"), 2);
  // Two teas at their cost of 4000 come in, not at the selling price of 10000.
  EXPECT_EQ(number_of(after, "costWareHouse") - number_of(shop_before, "costWareHouse"), 8000);

  const auto pays = shop.rows("OrderPays", {StoreFilter::Eq("orderId", id)});
  ASSERT_EQ(pays.size(), 1u);
  // Both the order payment and the cash entry carry the 15000 actually paid, not the 20000 the
  // goods came to.
  EXPECT_EQ(pays[0]["amount"], 15000);
  EXPECT_EQ(pays[0]["referName"], "Return_Order");
  const auto cash = shop.rows("CashBooks", {StoreFilter::Eq("referFromId", id)});
  ASSERT_EQ(cash.size(), 1u);
  EXPECT_EQ(cash[0]["amount"], 15000);
  EXPECT_EQ(cash[0]["type"], kCashPayment);
  EXPECT_EQ(cash[0]["classifyId"], std::string(kReturnCategory));
  // The debt is what the refund did not cover: 20000 - 15000 = 5000.
  EXPECT_EQ(ret["Contact"]["debtFromSeller"], 5000);
}

// Bodies are prepared first and the row count is taken after the sale, so the loop can run all the
// refusals and compare the total once.
TEST(ReturnCreate, LinesAndMoneyThatCannotBeReturned) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string cake = shop.product("Bánh", 10, 7000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000)});
  const TJson id = sale["orderId"];
  const TJson& line = sale["SellLines"][0];
  TJson wrong_product = ReturnShop::give_back(line, 1, 10000);
  // The line still points at the sold tea, but names another product. Both must match, or the line
  // is not the order's.
  wrong_product["productId"] = cake;
  TJson negative = ReturnShop::give_back(line, 1, 10000);
  negative["quantity"] = -1;
  TJson overpaid = ReturnShop::return_body(id, {ReturnShop::give_back(line, 1, 10000)});
  // One more than the 10000 the single returned line is worth, the smallest amount that is too
  // high.
  overpaid["moneyPay"] = 10001;

  // Must come after the sale, whose own rows would otherwise be counted as written by a refusal.
  const std::int64_t before = written_rows(shop);
  // The first case shows lines of one body being counted in turn: the first takes 2 of 3, so the
  // second finds 1 left and is told so. A zero quantity fails validation just as a negative one
  // does. The case refused as lying in the future uses a date in 2024, so it relies on the clock
  // the fixture runs on.
  const std::vector<std::pair<TJson, TJson>> cases = {
      // Two lines of the same sold line share the 3 left of it.
      {ReturnShop::return_body(id, {ReturnShop::give_back(line, 2, 10000), ReturnShop::give_back(line, 2, 10000)}),
       too_many("2", "1")},
      {ReturnShop::return_body(id, {ReturnShop::give_back(line, 0, 10000)}), kValidate},
      {ReturnShop::return_body(id, {negative}), kValidate},
      {overpaid, refusal("Số tiền thanh toán không hợp lệ")},
      {ReturnShop::return_body(id, {wrong_product}), kNotOfOrder},
      {ReturnShop::return_body(id, {ReturnShop::free_line(tea, 1, 10000)}), kNotOfOrder},
      {ReturnShop::return_body(id, {}, {{"debtOffsetAmount", -5}}), kValidate},
      {ReturnShop::return_body(id, {}, {{"time", "2024-05-07T03:11:00.000Z"}}),
       refusal("Thời gian không được phép ở tương lai!")},
      {ReturnShop::return_body(id, {}, {{"time", kSaleTime}}),
       refusal("Thời gian trả hàng phải sau thời gian đã giao của đơn")},
      {ReturnShop::return_body("nope", {}), refusal("Không tồn tại đơn hàng")},
  };
  for (const auto& [body, answer] : cases) EXPECT_EQ(shop.create_return(body), answer) << body.dump();
  // Checked before the accepted return below, which does write rows.
  EXPECT_EQ(written_rows(shop), before);

  // One millisecond after the delivery is late enough.
  EXPECT_TRUE(ok(shop.create_return(ReturnShop::return_body(id, {}, {{"time", "2024-05-07T02:00:00.001Z"}}))));
}

// These refusals come from the state of the sale, its customer or its product, not from the body.
// The sales are made while everything is still valid, and only then is the row that blocks the
// return changed.
TEST(ReturnCreate, SoldOrdersThatCannotBeReturned) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const TJson excel = shop.sold({CreateShop::line(tea, 1, 10000)});
  // The import mark lives in the order's metaInfo, so writing it there is enough to turn an
  // ordinary sale into one that cannot be returned.
  shop.set("SellOrders", "orderId", excel["orderId"], {{"metaInfo", {{"importedFromExcel", true}}}});
  const TJson gone_customer =
      shop.created(shop.sale(shop.create_contact({{"fullName", "Ông Ba"}}), {CreateShop::line(tea, 1, 10000)}));
  // This sale has a contact of its own, so deactivating it leaves the customer of the other cases
  // alone.
  shop.set_contact(gone_customer["contactId"], {{"active", false}});
  const TJson gone_product = shop.sold({CreateShop::line(shop.product("Bánh", 10, 7000), 1, 10000)});
  shop.set("Products", "productId", gone_product["SellLines"][0]["productId"], {{"active", false}});
  const std::string delivering = shop.seed_order({{"statusOfOrder", 4}});

  // The count follows all the sales and seeded rows above, so only the calls in the loop can
  // change it.
  const std::int64_t before = written_rows(shop);
  const std::vector<std::pair<TJson, TJson>> cases = {
      // Refused before its time is even looked at.
      {ReturnShop::return_body(excel["orderId"], {}, {{"time", kSaleTime}}),
       refusal("Đơn nhập từ Excel chỉ dùng để lưu lịch sử bán hàng (không trừ kho, không ghi sổ quỹ) nên không thể "
               "sửa hoặc trả hàng. Có thể hủy đơn rồi nhập lại.")},
      {ReturnShop::return_body(gone_customer["orderId"], {}),
       refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {ReturnShop::return_body(gone_product["orderId"],
                               {ReturnShop::give_back(gone_product["SellLines"][0], 1, 10000)}),
       refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa")},
      {ReturnShop::return_body(delivering, {}), refusal("Trạng thái đơn trả hàng không hợp lệ")},
  };
  for (const auto& [body, answer] : cases) EXPECT_EQ(shop.create_return(body), answer) << body.dump();
  EXPECT_EQ(written_rows(shop), before);
}

// The seeded order records no received time, so there is nothing for the return's time to be later
// than, and a date in 2020 is accepted and stored as sent.
TEST(ReturnCreate, OrderWithoutReceivedTimeSetsNoBound) {
  ReturnShop shop;
  const std::string order = shop.seed_order({{"statusOfOrder", 5}, {"contactId", shop.customer}, {"orderCode", "HD9"}});
  const TJson ret = shop.returned(ReturnShop::return_body(order, {}, {{"time", "2020-01-01T00:00:00.000Z"}}));
  EXPECT_EQ(ret["orderCode"], "HT1-HD9");
  EXPECT_EQ(ret["time"], "2020-01-01T00:00:00.000Z");
}

// The numbered codes stop at HT10. Eleven are sold and given back one at a time, so the limit is
// reached while the line still has one left to return.
TEST(ReturnCreate, EleventhReturnGetsRandomCode) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 20, 4000);
  const TJson sale = shop.sold({CreateShop::line(tea, 11, 10000)});
  const std::string code = sale["orderCode"];
  // The codes must run from 1 to 10 without a gap, which also shows that a return gets the next
  // number from those already made.
  for (int n = 1; n <= 10; ++n) {
    const TJson ret = shop.returned(
        ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], 1, 10000)}));
    EXPECT_EQ(ret["orderCode"], "HT" + std::to_string(n) + "-" + code);
  }
  const TJson last =
      shop.returned(ReturnShop::return_body(sale["orderId"], {ReturnShop::give_back(sale["SellLines"][0], 1, 10000)}));
  // Only the pattern can be checked, as the letters differ from run to run.
  EXPECT_TRUE(random_return_code(last["orderCode"])) << last["orderCode"];
}

// The body carries keys the caller has no say in: status, extraInfo and discount. The return must
// come out with status 7, an empty object and 0 instead of the values sent.
TEST(ReturnCreate, EmptyReturnWithoutRefundAndExtraKeys) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const TJson sale = shop.sold({CreateShop::line(tea, 3, 10000)});
  TJson body = ReturnShop::return_body(sale["orderId"], {});
  // With nothing refunded, the return lists no type of money and leaves neither an order payment
  // nor a cash entry.
  body["moneyPay"] = 0;
  body["statusOfOrder"] = 5;
  body["extraInfo"] = {{"posDebtOffset", {{"rootId", "R"}}}};
  body["moneyDiscount"] = 900;
  const TJson ret = shop.returned(body);
  EXPECT_EQ(ret["statusOfOrder"], 7);
  EXPECT_EQ(ret["extraInfo"], TJson::object());
  EXPECT_EQ(ret["moneyDiscount"], 0);
  EXPECT_EQ(ret["SellLines"], TJson::array());
  EXPECT_EQ(ret["typeOfMoneyIds"], TJson::array());
  // A return without lines closes the sale at once: the level goes to 2, not 1, although none of
  // the 3 sold came back.
  EXPECT_EQ(number_of(shop.order_row(sale["orderId"]), "returnLevel"), 2);
  EXPECT_TRUE(shop.rows("OrderPays", {StoreFilter::Eq("orderId", ret["orderId"].get<std::string>())}).empty());
  EXPECT_TRUE(shop.rows("CashBooks", {StoreFilter::Eq("referFromId", ret["orderId"].get<std::string>())}).empty());
}

// A free return has no sold order behind it, so the contact must be given in the body, and the
// cost is taken from the product.
TEST(ReturnCreate, FreeReturn) {
  ReturnShop shop;
  const std::string tea = shop.product("Trà", 10, 4000);
  const std::string gone = shop.product("Bánh", 10, 7000);
  shop.set("Products", "productId", gone, {{"active", false}});

  const std::int64_t before = written_rows(shop);
  // The body names no contact, and with no sale to take one from it is refused before anything is
  // written.
  TJson no_customer = ReturnShop::return_body(nullptr, {ReturnShop::free_line(tea, 1, 10000)});
  EXPECT_EQ(shop.create_return(no_customer), refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"));
  TJson deleted = ReturnShop::return_body("", {ReturnShop::free_line(gone, 1, 10000)}, {{"contactId", shop.customer}});
  // The message gives the product's name here, whereas a return of a sale answers a deleted
  // product with a general text.
  EXPECT_EQ(shop.create_return(deleted), refusal("Bánh đã bị xóa"));
  EXPECT_EQ(written_rows(shop), before);

  // The walk-in customer is the shop itself.
  const TJson ret = shop.returned(ReturnShop::return_body(nullptr, {ReturnShop::free_line(tea, 2, 10000)},
                                                          {{"contactId", shop.session.shopId}, {"otherFee", 1000}}));
  // There is no sale whose returns could be numbered, so even the first free return gets a random
  // code.
  EXPECT_TRUE(random_return_code(ret["orderCode"])) << ret["orderCode"];
  EXPECT_EQ(ret["contactId"], shop.session.shopId);
  EXPECT_EQ(ret["employeeId"], shop.session.ownerId);
  ASSERT_EQ(ret["SellLines"].size(), 1u);
  EXPECT_EQ(ret["SellLines"][0]["priceCost"], 4000);
  // Two at 10000 less the fee of 1000 gives 19000. The cost is left alone by the fee: 2 × 4000 =
  // 8000.
  EXPECT_EQ(ret["SellLines"][0]["netAmount"], 19000);  // the fee taken off the line
  EXPECT_EQ(ret["moneyCost"], 8000);
  // 10 + 2; the refused returns before it added nothing.
  EXPECT_EQ(shop.stock_of(tea), 12);
}

}  // namespace
