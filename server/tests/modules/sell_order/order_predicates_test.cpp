// Small tests over orders and lines used by the return and update paths.
#include <gtest/gtest.h>

#include <vector>

#include "modules/orders/meta_info.hpp"
#include "modules/sell_order/order_predicates.hpp"

using namespace mirel;

namespace {

TEST(OrderPredicates, ImportedOrdersAndTheReceivedTime) {
  EXPECT_TRUE(is_imported_from_excel(Json{{"metaInfo", {{"importedFromExcel", true}}}}));
  for (const Json& flag : {Json(1), Json("true"), Json(nullptr)}) {
    EXPECT_FALSE(is_imported_from_excel(Json{{"metaInfo", {{"importedFromExcel", flag}}}})) << flag;
  }
  EXPECT_FALSE(is_imported_from_excel(Json{{"metaInfo", "x"}}));
  EXPECT_EQ(received_time_entry(Json{{"4", "a"}, {"5", "b"}}), Json("b"));
  EXPECT_EQ(received_time_entry(Json{{"4", "a"}}), std::nullopt);
  EXPECT_EQ(received_time_entry(Json("5")), std::nullopt);
}

TEST(OrderPredicates, WalksOverLinesResumeWhereTheyStopped) {
  const std::vector<Json> lines{{{"orderLineId", "l1"}, {"productId", "p"}},
                                {{"orderLineId", "l2"}, {"productId", 7}},
                                {{"orderLineId", "l1"}, {"productId", "p"}}};
  LineCursor cursor{lines};
  EXPECT_EQ(find_line_by_line_product_key(cursor, "l1p"), &lines[0]);
  EXPECT_EQ(find_line_by_line_product_key(cursor, "l1p"), &lines[2]);  // the walk goes on past l2
  EXPECT_EQ(find_line_by_line_product_key(cursor, "l27"), nullptr);

  const Json products = {{"p", Json::object()}};
  LineCursor missing{lines};
  EXPECT_TRUE(any_line_product_not_in_map(missing, products));
  EXPECT_FALSE(any_line_product_not_in_map(missing, products));  // only "p" is left
  EXPECT_EQ(collect_order_ids(std::vector<Json>{{{"orderId", "a"}}, Json::object(), {{"orderId", 3}}}),
            (std::vector<std::string>{"a", "", "3"}));
}

}  // namespace
