// The stock voucher writer: running codes per shop and type (never repeated
// after a deletion), a creation stamp that never repeats, the folding of
// larger units into the base unit, numbers that are not finite, and the
// small text helpers of the notes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/note_text.hpp"
#include "text/json_fields.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"
#include "warehouse_fixture.hpp"

using namespace mirel;
using mirel::test::WarehouseDb;

namespace {

// Shop, time and action are the same for every voucher made here, so codes differ only by type
// unless a test changes the shop.
StockMovement voucher(std::int64_t type, Json note = "phiếu") {
  return StockMovement{
      .shopId = "S", .time = "2025-03-01T08:00:00.000Z", .note = std::move(note), .type = type, .action = 9};
}

// `cost` fills both the unit cost and the average cost. The line's type stays 1 even under a
// voucher of type 0.
StockMovementLine line(const char* product, const char* classify, double quantity, double ratio, double cost,
                       double stock, double net) {
  return StockMovementLine{.productId = product,
                           .classifyId = classify,
                           .quantity = quantity,
                           .priceCost = cost,
                           .averagePriceCost = cost,
                           .netAmount = net,
                           .noInventory = stock,
                           .ratioToBaseUnit = ratio,
                           .type = 1,
                           .action = 9};
}

class MovementWriter : public WarehouseDb {};

// Type 1 gives NK codes, type 0 gives XK codes and type 2 gives none; each shop and type counts
// from 1 on its own.
TEST_F(MovementWriter, CodesRunPerShopAndTypeAndNeverRepeatAfterADeletion) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(write_movement(conn, voucher(1), {}, nullptr));
  auto out = write_stock_movement(conn, voucher(0), {}, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ((*out)["warehouseCode"], "XK1");
  auto other_shop = voucher(1);
  other_shop.shopId = "T";
  ASSERT_TRUE(write_stock_movement(conn, other_shop, {}, nullptr));
  // The search text is the note and the contact's name, in small letters and without accents. The
  // phone, given here as a number, does not appear in it.
  auto no_code = write_stock_movement(conn, voucher(2, "Ghi chú"), {}, Json{{"phone", 12}, {"fullName", "An"}});
  ASSERT_TRUE(no_code);
  EXPECT_TRUE((*no_code)["warehouseCode"].is_null());
  EXPECT_EQ((*no_code)["textSearch"], "ghi chu an");

  // Lists the codes of all shops, with "-" for a voucher without one.
  auto codes = [&] {
    std::vector<std::string> out;
    for (const auto& v : vouchers())
      out.push_back(v.row["warehouseCode"].is_null() ? "-" : v.row["warehouseCode"].get<std::string>());
    return out;
  };
  EXPECT_EQ(codes(), (std::vector<std::string>{"NK1", "NK2", "NK3", "XK1", "NK1", "-"}));

  // NK2 deleted: the count gives NK3 again, which NK3 carries; the next
  // number after the highest in use is taken instead.
  ASSERT_TRUE(delete_rows(conn, "WareHouses", {StoreFilter::Eq("warehouseCode", "NK2")}));
  // Shop S has NK1 and NK3 left, so the count gives 2 + 1 = 3, which is taken; the highest in use
  // plus one gives NK4.
  auto after = write_stock_movement(conn, voucher(1), {}, nullptr);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["warehouseCode"], "NK4");
  // Now three are left, so the count gives NK4, taken again, and the highest plus one gives NK5.
  // The gap at NK2 is never filled.
  auto next = write_stock_movement(conn, voucher(1), {}, nullptr);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["warehouseCode"], "NK5");
}

TEST_F(MovementWriter, StampNeverRepeatsEvenWhenTheClockStandsStillOrGoesBack) {
  set_test_clock(1'700'000'000'000);
  std::string last = next_movement_stamp();
  // For the first 500 rounds the clock stands still, then it jumps back by 10^11 ms, more than
  // three years. Each stamp must still be greater than the one before.
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) set_test_clock(1'600'000'000'000);  // the wall clock goes back
    std::string stamp = next_movement_stamp();
    // The stamps are compared as texts, so their written form has to sort in the order they were
    // given.
    ASSERT_LT(last, stamp);
    last = stamp;
  }
  // One voucher and its lines share one stamp, after the last one given.
  auto row =
      write_stock_movement(conn, voucher(1), {line("a", "c1", 1, 1, 1, 1, 1), line("b", "c2", 1, 1, 1, 1, 1)}, nullptr);
  // The test clock is taken off before the write is checked, so a failed write cannot leave it set
  // for later tests.
  set_test_clock(std::nullopt);
  ASSERT_TRUE(row);
  EXPECT_LT(last, (*row)["createdAt"].get<std::string>());
  const auto written = vouchers();
  ASSERT_EQ(written.size(), 1u);
  for (const Json& l : written[0].lines) EXPECT_EQ(l["createdAt"], (*row)["createdAt"]);
}

TEST_F(MovementWriter, LargerUnitsFoldIntoTheBaseProductAndMerge) {
  // The piece is the base unit with ratio 1, and one box of the same classify holds 12 of them.
  add_product("piece", "cls", 0, 1);
  add_product("box", "cls", 1, 12);
  // Two boxes become 2 x 12 = 24 pieces and merge with the 5 into 29, with net 240000 + 50000 =
  // 290000. The box cost 120000 / 12 = 10000 and its stock 3 x 12 = 36 agree with the piece line.
  // The crate becomes 6 at 600 / 6 = 100 with stock 12, but has no base product to merge into.
  std::vector<StockMovementLine> lines{
      line("box", "cls", 2, 12, 120000, 3, 240000), line("piece", "cls", 5, 1, 10000, 36, 50000),
      line("other", "c2", 4, 1, 500, 7, 2000), line("crate", "no-base", 1, 6, 600, 2, 600)};
  ASSERT_TRUE(write_stock_movement(conn, voucher(1), std::move(lines), nullptr));
  auto written = vouchers()[0].lines;
  // Four lines went in; the box and the piece came out as one.
  ASSERT_EQ(written.size(), 3u) << Json(written).dump();
  struct Expect {
    // Json, because the folded crate line has a null product.
    Json product;
    double quantity, cost, stock, ratio, net;
  };
  // Read back by product (null first): no base unit in the shop gives a
  // null product.
  const Expect expected[] = {
      {nullptr, 6, 100, 12, 1, 600}, {"other", 4, 500, 7, 1, 2000}, {"piece", 29, 10000, 36, 1, 290000}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(written[i]["productId"], expected[i].product);
    EXPECT_DOUBLE_EQ(written[i]["quantity"].get<double>(), expected[i].quantity);
    EXPECT_DOUBLE_EQ(written[i]["priceCost"].get<double>(), expected[i].cost);
    EXPECT_DOUBLE_EQ(written[i]["noInventory"].get<double>(), expected[i].stock);
    EXPECT_DOUBLE_EQ(written[i]["ratioToBaseUnit"].get<double>(), expected[i].ratio);
    EXPECT_DOUBLE_EQ(written[i]["netAmount"].get<double>(), expected[i].net);
  }
}

TEST_F(MovementWriter, NumbersThatAreNotFiniteAreWrittenAsNull) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto v = voucher(0);
  v.netAmount = nan;
  // The stock 3.0 / 0.0 is infinity, and the ratio is 0. JSON has no form for infinity or NaN, so
  // such values become null while the write itself succeeds.
  ASSERT_TRUE(write_stock_movement(conn, v, {line("a", "c", 3, 0, 5, 3.0 / 0.0, 15)}, nullptr));
  auto written = vouchers()[0];
  EXPECT_TRUE(written.row["netAmount"].is_null());
  EXPECT_EQ(written.row["noQuantity"], 0);
  EXPECT_TRUE(written.lines[0]["noInventory"].is_null());
  // The ratio of 0 leaves the line's quantity as given.
  EXPECT_EQ(written.lines[0]["quantity"], 3);
}

TEST(WarehouseTexts, CodesAndNotes) {
  // An optionOrderCode that is empty or 0 counts as not set and gives way to orderCode. With
  // neither field the result is the text "null", not an empty one.
  EXPECT_EQ(order_code_for_warehouse(Json{{"optionOrderCode", ""}, {"orderCode", "DH1"}}), "DH1");
  EXPECT_EQ(order_code_for_warehouse(Json{{"optionOrderCode", 0}, {"orderCode", "DH1"}}), "DH1");
  EXPECT_EQ(order_code_for_warehouse(Json{{"optionOrderCode", "A-1"}, {"orderCode", "DH1"}}), "A-1");
  EXPECT_EQ(order_code_for_warehouse(Json::object()), "null");

  // Counts distinct ids: the second "7" adds nothing, but the number 7 differs from the text "7",
  // which makes 2.
  EXPECT_EQ(count_movement_products({StockMovementLine{.productId = "7"}, StockMovementLine{.productId = 7},
                                     StockMovementLine{.productId = "7"}}),
            2);

  // Commas are set in the digits after the point as well, so .5678 becomes .5,678. A sign does not
  // count as a digit, and null gives an empty text.
  const std::pair<Json, std::string> grouped[] = {
      {1000000, "1,000,000"}, {999, "999"}, {-1234, "-1,234"}, {1234.5678, "1,234.5,678"}, {nullptr, ""}};
  for (const auto& [value, text] : grouped) EXPECT_EQ(format_thousands(value), text) << value.dump();

  // A label needs more than one classify: with two, each property value goes in its own brackets
  // after "- ", and without properties only "- " is left. With one classify the label is empty
  // even though the properties are there.
  Json two = {{"classifies", Json::array({1, 2})},
              {"properties", Json::array({Json{{"value", "Đỏ"}}, Json{{"value", "XL"}}})}};
  EXPECT_EQ(variant_label_of_product(two), "- [Đỏ][XL]");
  EXPECT_EQ(variant_label_of_product(Json{{"classifies", Json::array({1, 2})}}), "- ");
  EXPECT_EQ(variant_label_of_product(Json{{"classifies", Json::array({1})}, {"properties", two["properties"]}}), "");
}

}  // namespace
