// POST /returnImport/create through a real server: a return of an import
// order bounded by what its lines still have to return, a return without
// one, the import order's return level, the listeners' stock, debt and
// counters, and the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include "modules/import_export/return_inventory.hpp"
#include "return_fixture.hpp"
#include "text/json_fields.hpp"

using namespace mirel;
using namespace mirel::test;
using F = StoreFilter;

namespace {

// Returns 2 of 5 beers and follows the effect through the return, the import order, stock, debt
// and payments, then checks what the order still offers for return.
TEST(ReturnImportCreate, ReturnsPartOfAReceivedImportOrder) {
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}, {shop.rice, 3, 50}});
  // An employee other than the session's owner, so the checks can tell whether the return took the
  // value from the order or from the session.
  shop.set_order(order, {{"employeeId", "clerk-7"}});
  const std::string other = shop.add_supplier("Khác", "0900000092");
  // The counters, vouchers and debt are read after the receipt, so the differences below come from
  // the return alone.
  const Json counters = shop.shop_row();
  const std::size_t vouchers = shop.rows("WareHouses").size();
  const double debt_before =
      number_field(shop.rows("Contacts", {F::Eq("contactId", shop.supplier)}).at(0), "debtFromBuyer");

  TJson body = shop.return_body(order, {{shop.beer, shop.line_of(order, shop.beer), 2, 100}}, 0, 50);
  // Names a different supplier from the order's. The two ids then show which rows follow the order
  // and which follow the request.
  body["contactId"] = other;
  const TJson ret = shop.make_return(body);
  // The number after THN grows with the returns of one import order: the second return in the next
  // test gets THN2 with the same ending.
  EXPECT_EQ(ret["warehouseCode"], "THN1-NH1");
  EXPECT_EQ(ret["kindOfOrder"], -1);
  EXPECT_EQ(ret["status"], 7);
  EXPECT_EQ(ret["time"], body["time"]);
  EXPECT_EQ(ret["trackingTime"], (TJson{{"7", body["time"]}}));
  EXPECT_EQ(ret["parentId"], order);
  // The row takes the order's supplier and employee, its lines the request's.
  EXPECT_EQ(ret["contactId"], shop.supplier);
  EXPECT_EQ(ret["employeeId"], "clerk-7");
  // 200 returned, 50 refunded: the supplier owes 150 more.
  EXPECT_EQ(read_json_f64(ret["Contact"]["debtFromBuyer"]), debt_before + 150);
  const auto lines = shop.rows("ImportLines", {F::Eq("orderId", ret["orderId"].get<std::string>())});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["contactId"], other);
  // The line carries the session's owner, while the return's own row carries the order's employee.
  EXPECT_EQ(lines[0]["employeeId"], shop.session.ownerId);
  EXPECT_EQ(lines[0]["parentLineId"], shop.line_of(order, shop.beer));
  // Level 1 means that the returned line still has something left, here 5 - 2 = 3 beers.
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 1);

  // The listeners: stock out, one goods-out voucher, the supplier's debt of
  // the unpaid 150 (type 2), the refund paid, the shop's stock counters.
  EXPECT_EQ(read_json_f64(shop.product(shop.beer)["noInventory"]), 3);
  EXPECT_EQ(shop.rows("WareHouses").size(), vouchers + 1);
  const auto debt = shop.rows("PayBooks", {F::Eq("referFromId", ret["orderId"].get<std::string>())});
  ASSERT_EQ(debt.size(), 1u);
  EXPECT_EQ(debt[0]["type"], 2);
  EXPECT_EQ(read_json_f64(debt[0]["amount"]), 150);
  const auto pays = shop.rows("OrderPays", {F::Eq("orderId", ret["orderId"].get<std::string>())});
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(pays[0]["amount"], 50);
  EXPECT_EQ(number_field(shop.shop_row(), "noQuantityWareHouse"), number_field(counters, "noQuantityWareHouse") - 2);

  // 3 of the 5 are still returnable; 4 are too many.
  const TJson load = shop.get("/returnImport/loadDataReturn?parentId=" + order);
  // Both lines are offered: beer with its remaining 3, and rice, which nothing was returned from.
  ASSERT_EQ(load["resultLines"].size(), 2u) << load.dump();
  EXPECT_EQ(load["resultLines"][0]["productId"], shop.beer);
  EXPECT_EQ(load["resultLines"][0]["quantity"], 3);
  EXPECT_EQ(load["Contact"]["fullName"], "Nhà cung cấp");
  const auto before = shop.written();
  // Stock is also down to 3, so 4 is too many on both counts. The answer names the quantity left
  // on the import line, so that limit is reported ahead of the stock.
  EXPECT_EQ(
      shop.post(kSupplierReturnCreate, shop.return_body(order, {{shop.beer, shop.line_of(order, shop.beer), 4, 100}})),
      refusal("Số lượng trả lại (4) vượt quá số còn lại của sản phẩm trên đơn nhập gốc (3)"));
  EXPECT_EQ(shop.written(), before);
}

// A return that takes all that is left of its lines sets the level to 2,
// though other lines of the order can still go back.
TEST(ReturnImportCreate, LevelCountsOnlyTheReturnedLines) {
  // The level describes the latest return, not the whole order, and so it can fall again: it is 2
  // after all the rice goes back and 1 after part of the beer. Level 2 must therefore not be read
  // as "nothing left to return".
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}, {shop.rice, 3, 50}});
  shop.make_return(shop.return_body(order, {{shop.rice, shop.line_of(order, shop.rice), 3, 50}}));
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 2);
  const TJson load = shop.get("/returnImport/loadDataReturn?parentId=" + order);
  // A line that was returned in full is dropped from the list, not offered with quantity 0.
  ASSERT_EQ(load["resultLines"].size(), 1u);
  EXPECT_EQ(load["resultLines"][0]["productId"], shop.beer);
  EXPECT_EQ(load["resultLines"][0]["quantity"], 5);
  const TJson second =
      shop.make_return(shop.return_body(order, {{shop.beer, shop.line_of(order, shop.beer), 2.5, 100}}));
  EXPECT_EQ(second["warehouseCode"], "THN2-NH1");
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 1);
}

// Fractional import lines sent back in two parts: the rest is offered
// exactly as it was typed and goes back in full.
TEST(ReturnImportCreate, TheRestOfAFractionalLineIsOfferedExactlyAndGoesBack) {
  // Plain subtraction of doubles misses the typed values: 0.3 - 0.1 gives 0.19999999999999998.
  // Without a correction, the rest of 0.2 would count as more than what is left and be refused.
  SupplierReturnShop shop;
  struct Split {
    double bought, first, rest;
    const char* offered;
  };
  // The errors go both ways: 0.7 - 0.3 falls just below 0.4, while 1.1 - 1 comes out just above
  // 0.1 and would leave a tiny remainder on the line.
  const std::vector<Split> splits = {{0.3, 0.1, 0.2, "0.2"}, {0.7, 0.3, 0.4, "0.4"}, {1.1, 1, 0.1, "0.1"}};
  for (const Split& split : splits) {
    SCOPED_TRACE(std::to_string(split.bought) + " - " + std::to_string(split.first));
    const std::string order = shop.received_order({{shop.beer, split.bought, 100}});
    const std::string line = shop.line_of(order, shop.beer);
    shop.make_return(shop.return_body(order, {{shop.beer, line, split.first, 100}}));
    const std::string load_path = "/returnImport/loadDataReturn?parentId=" + order;
    const TJson load = shop.get(load_path);
    ASSERT_EQ(load["resultLines"].size(), 1u) << load.dump();
    // Compares the printed number, because a tolerance between doubles would hide the digits that
    // a client gets to see.
    EXPECT_EQ(load["resultLines"][0]["quantity"].dump(), split.offered);
    // The stock holds just what was bought, so the stock check meets the same inexact remainder
    // and must let the rest through too.
    shop.make_return(shop.return_body(order, {{shop.beer, line, split.rest, 100}}));
    EXPECT_EQ(shop.order_row(order)["returnLevel"], 2);
    EXPECT_EQ(shop.get(load_path)["resultLines"], TJson::array());
  }
}

// Without an import order: the server's time, a "THN-" code of six letters,
// the products' variants, and the cost of what stays by the example of
// 100 pieces at 10 less 20 returned for 240: 9.5.
TEST(ReturnImportCreate, WithoutAnImportOrder) {
  // The beer order is there only to show that a return without a parent leaves it alone: its level
  // is still 0 at the end.
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}});
  shop.set_product(shop.rice, {{"noInventory", 100}, {"priceCost", 10}});
  TJson body = shop.return_body("", {{shop.rice, "", 20, 12}}, 0, 300);
  // With no import order to take the supplier from, the request has to name one.
  body["contactId"] = shop.supplier;
  // A time far in the past, which the server must ignore here. A return with a parent keeps the
  // time it was sent.
  body["time"] = time_from_now(-600);
  // Taken before the call as a lower bound. The times are compared as text, which works because
  // both have the same format with the largest unit first.
  const std::string before_call = time_from_now(0);
  const TJson ret = shop.make_return(body);
  const std::string code = ret["warehouseCode"];
  ASSERT_EQ(code.size(), 10u);
  EXPECT_EQ(code.substr(0, 4), "THN-");
  for (char c : code.substr(4)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << code;
  EXPECT_GE(ret["time"].get<std::string>(), before_call);
  // The request line carries no `classifyId`, so this value can only have come from the product.
  EXPECT_EQ(ret["ImportLines"][0]["classifyId"], shop.product(shop.rice)["classifyId"]);
  // (100 x 10 - 240) / (100 - 20) = 760 / 80 = 9.5. The goods leave at their return value of 12
  // each, above the average cost, so the cost of what stays goes down.
  EXPECT_EQ(read_json_f64(shop.product(shop.rice)["priceCost"]), 9.5);
  EXPECT_EQ(read_json_f64(shop.product(shop.rice)["noInventory"]), 80);
  EXPECT_EQ(shop.order_row(order)["returnLevel"], 0);
  // Refunded 300 for 240: the shop owes the supplier 60 back (type 1).
  const auto debt = shop.rows("PayBooks", {F::Eq("referFromId", ret["orderId"].get<std::string>())});
  ASSERT_EQ(debt.size(), 1u);
  EXPECT_EQ(debt[0]["type"], 1);
  EXPECT_EQ(read_json_f64(debt[0]["amount"]), 60);
}

// Starts from one valid body and breaks it in a single place per case, so each message can be tied
// to its cause. Later parts change the stock and the receipt time, and the last call succeeds.
TEST(ReturnImportCreate, RefusalsInOrderWriteNothing) {
  SupplierReturnShop shop;
  const std::string order = shop.received_order({{shop.beer, 5, 100}, {shop.rice, 3, 50}});
  // Created but never received, so it exists and still cannot be returned from.
  const std::string ordered = shop.create_order(shop.order_body(shop.supplier, {{shop.beer, 1, 100}}))["orderId"];
  const std::string beer_line = shop.line_of(order, shop.beer);
  // A function and not a shared value: each call builds a fresh body, so a change made for one
  // case cannot leak into another.
  auto good = [&] { return shop.return_body(order, {{shop.beer, beer_line, 2, 100}}); };
  auto with = [&](const char* key, TJson value) {
    TJson body = good();
    body[key] = std::move(value);
    return body;
  };
  TJson text_quantity = good();
  text_quantity["ImportLines"][0]["quantity"] = "two";
  TJson fee_off = good();
  // The net amount stays at 200 while the fee says it should be 200 - 10 = 190, so the sums no
  // longer agree.
  fee_off["fee"] = 10;
  TJson no_order = shop.return_body("", {{shop.beer, "", 1, 100}});
  no_order["contactId"] = "nobody";
  const std::string not_on_order = "Có sản phẩm trả lại không thuộc đơn nhập gốc";
  struct Case {
    TJson body;
    std::string message;
  };
  // An import line is matched by id and by product: an unknown line id is refused, and so is the
  // beer's real line id sent with rice. A time 11 ahead is refused, while the 1 ahead that
  // `return_body` uses is accepted.
  const Case cases[] = {
      {TJson::array(), kValidateMessage},
      {with("moneyPay", nullptr), kValidateMessage},
      {with("moneyPay", -1), kValidateMessage},
      {with("typeOfMoneyId", ""), kValidateMessage},
      {with("time", nullptr), kValidateMessage},
      {with("time", time_from_now(11)), kValidateMessage},
      {with("contactId", 5), kValidateMessage},
      {with("parentId", 5), kValidateMessage},
      {text_quantity, kValidateMessage},
      {with("parentId", "nowhere"), "Không tồn tại đơn nhập hàng"},
      {with("parentId", ordered), "Trạng thái đơn nhập hàng không hợp lệ"},
      {shop.return_body(order, {{shop.beer, "other-line", 1, 100}}), not_on_order},
      {shop.return_body(order, {{shop.rice, beer_line, 1, 50}}), not_on_order},
      {fee_off, "Số tiền không khớp"},
      {no_order, "Không tồn tại khách hàng hoặc khách hàng đã bị xóa"},
  };
  const auto before = shop.written();
  for (const Case& c : cases) {
    EXPECT_EQ(shop.post(kSupplierReturnCreate, c.body), refusal(c.message)) << c.body.dump();
    // Checked after each body and not once at the end, so a write is reported with the body that
    // caused it.
    EXPECT_EQ(shop.written(), before) << c.body.dump();
  }

  // The stock sold since: 2 cannot go back when 1 is left.
  shop.set_product(shop.beer, {{"noInventory", 1}});
  // The snapshot includes the stock of both products, so it has to be taken again after each
  // manual change of stock.
  const auto short_before = shop.written();
  EXPECT_EQ(shop.post(kSupplierReturnCreate, good()),
            refusal(shop.product(shop.beer)["productName"].get<std::string>() + " không đủ tồn kho để trả lại"));
  EXPECT_EQ(shop.written(), short_before);
  // With the stock back at 5, the time is the only thing left to refuse in the next body.
  shop.set_product(shop.beer, {{"noInventory", 5}});
  const auto restored = shop.written();

  // The return must come strictly after the receipt.
  const std::string received = time_from_now(-5);
  shop.set_order(order, {{"trackingTime", {{"1", received}}}});
  EXPECT_EQ(shop.post(kSupplierReturnCreate, with("time", received)),
            refusal("Thời gian trả hàng nhập phải sau thời gian nhập kho"));
  EXPECT_EQ(shop.written(), restored);
  // One millisecond after the receipt is the earliest time accepted. This success also shows that
  // the basic body is valid, so the refusals above came from the changes made to it.
  const std::string just_after = *format_time_millis(*time_value_to_millis(Json(received)) + 1);
  EXPECT_EQ(shop.make_return(with("time", just_after))["time"], just_after);
}

// The stock and base cost after a return, per variant.
TEST(ReturnImportCreate, InventoryDataPerVariant) {
  // Keyed by product id. The box and the single are two units of variant "w": 10 boxes of 12 are
  // the same 120 pieces, and 120 per box is the same 10 per piece.
  const Json products = {
      {"piece", {{"classifyId", "v"}, {"ratioToBaseUnit", 1}, {"noInventory", 100}, {"priceCost", 10}}},
      {"box", {{"classifyId", "w"}, {"ratioToBaseUnit", 12}, {"noInventory", 10}, {"priceCost", 120}}},
      {"single", {{"classifyId", "w"}, {"ratioToBaseUnit", 1}, {"noInventory", 120}, {"priceCost", 10}}},
  };
  auto line = [](const char* id, double q, double c) {
    return Json{{"productId", id}, {"quantity", q}, {"priceCost", c}};
  };
  struct Case {
    const char* name;
    double net;
    Json lines;
    Json expected;
  };
  // Cost is (stock x cost - net) / stock left, in base units. For "no value" that is (1000 - 0) /
  // 80 = 12.5. An emptied stock keeps the old cost, as there is nothing to divide by. Going below
  // zero is computed and not refused here; the route does the refusing. For the two units, 2 x 12
  // + 3 = 27 pieces leave 93, and (1200 - 270) / 93 = 10. The line "gone" has no product and adds
  // nothing.
  const Case cases[] = {
      {"the example",
       240,
       {line("piece", 20, 12)},
       {{"v", {{"priceCost", 9.5}, {"noInventory", 80}, {"previousPriceCost", 10}}}}},
      {"the whole stock",
       1000,
       {line("piece", 100, 10)},
       {{"v", {{"priceCost", 10}, {"noInventory", 0}, {"previousPriceCost", 10}}}}},
      {"beyond the stock",
       1010,
       {line("piece", 101, 10)},
       {{"v", {{"priceCost", 10}, {"noInventory", -1}, {"previousPriceCost", 10}}}}},
      {"no value",
       0,
       {line("piece", 20, 0)},
       {{"v", {{"priceCost", 12.5}, {"noInventory", 80}, {"previousPriceCost", 10}}}}},
      {"two units of one variant",
       270,
       {line("box", 2, 120), line("single", 3, 10), line("gone", 1, 1)},
       {{"w", {{"priceCost", 10}, {"noInventory", 93}, {"previousPriceCost", 10}}}}},
  };
  // Compares the whole result, so an entry for a variant that no line touched would fail the case
  // as well.
  for (const Case& c : cases) EXPECT_EQ(compute_return_inventory_data(c.net, c.lines, products), c.expected) << c.name;
}

}  // namespace
