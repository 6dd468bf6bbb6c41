// Quantities and prices that set or move stock are finite and within
// kMaxAmount (1e15): a stock check or an import beyond the bound, or with
// texts that read as infinities or NaN, is refused with "validate" and
// writes nothing; at the bound both are taken and the stock adds up.
#include "check_inventory_fixture.hpp"

namespace mirel::test {
namespace {

using F = StoreFilter;

const TJson kRefused = refusal(kValidateMessage);

TEST(StockBounds, ChecksAndImportsBeyondTheBoundWriteNothing) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà xanh", 10, 1000);
  const std::string supplier = shop.add_supplier("Nhà", "0900000031");
  const auto checks = shop.written_counts();
  const auto imports = shop.ImportShop::written_counts();

  const TJson beyond[] = {1e308, "1e308", "inf", "nan", "-Infinity", 1000000000000000.125};
  for (const TJson& value : beyond) {
    EXPECT_EQ(shop.create(check_body(1, {check_line(tea, value, 10)})), kRefused) << value;
    EXPECT_EQ(shop.create(check_body(2, {check_line(tea, 12, value)})), kRefused) << value;
    TJson order = shop.order_body(supplier, {{tea, 1, 1000}});
    order["ImportLines"][0]["quantity"] = value;
    EXPECT_EQ(shop.post("/importOrder/order/import", order), kRefused) << value;
  }
  // Amounts that add up, each beyond the bound.
  for (const LineSpec& line : {LineSpec{tea, 1e308, 1}, LineSpec{tea, 1, 1e308}, LineSpec{tea, 2, 1e15}})
    EXPECT_EQ(shop.post("/importOrder/order/import", shop.order_body(supplier, {line})), kRefused) << line.quantity;

  EXPECT_EQ(shop.written_counts(), checks);
  EXPECT_EQ(shop.ImportShop::written_counts(), imports);
  EXPECT_EQ(shop.stock(tea), 10);
}

TEST(StockBounds, AStockAtTheBoundTakesAnImportAtTheBound) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà xanh", 10, 1000);
  const std::string supplier = shop.add_supplier("Nhà", "0900000031");
  shop.created(check_body(1, {check_line(tea, 1e15, 10)}));
  EXPECT_EQ(shop.stock(tea), 1e15);

  const std::string id = shop.create_order(shop.order_body(supplier, {{tea, 1e15, 1}}))["orderId"];
  TJson received = shop.post(
      "/importOrder/order/updateStatus",
      {{"orderId", id}, {"status", 1}, {"moneyPay", 0}, {"typeOfMoneyId", "cash"}, {"time", time_from_now(-1)}});
  ASSERT_TRUE(ok(received)) << received.dump();
  EXPECT_EQ(shop.stock(tea), 2e15);
  EXPECT_EQ(shop.product(tea)["priceCost"], 500.5);  // (1e15 x 1000 + 1e15 x 1) / 2e15
}

}  // namespace
}  // namespace mirel::test
