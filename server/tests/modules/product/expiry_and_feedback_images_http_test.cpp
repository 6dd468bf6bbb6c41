// A variant's expiry date and a group's feedback images over HTTP: the rows
// each route writes (active or not), the time forms, the list limits, a
// missing group that writes only the named row, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tools_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace expiry_and_feedback_test {

const Json kThreeUnits = Json::array({unit_entry(0, 1), unit_entry(1, 6), unit_entry(2, 24)});

TEST(ExpiryAndFeedbackHttp, ExpiryDateGoesToEveryUnitOfTheVariant) {
  ProductToolsShop shop;
  shop.add_unit("u0", "cA", 0, kThreeUnits);
  shop.add_unit("u1", "cA", 1, kThreeUnits, {{"active", false}});
  shop.add_unit("u2", "cA", 2, kThreeUnits);
  shop.add_unit("u9", "cA", 9, kThreeUnits);  // no entry of the list
  shop.add_unit("b0", "cB", 0, kThreeUnits);
  shop.add_unit("f0", "cA", 0, kThreeUnits, {{"shopId", kOtherShopId}});
  shop.add("bare", {{"expiryDate", "2030-01-01T00:00:00.000Z"}});

  const std::pair<Json, Json> cases[] = {
      {"2025-06-30", "2025-06-29T17:00:00.000Z"},
      {1735689600000LL, "2025-01-01T00:00:00.000Z"},
      {nullptr, nullptr},
  };
  for (const auto& [sent, stored] : cases) {
    EXPECT_EQ(shop.put("/product/changeExpiryDate", {{"productId", "u2"}, {"expiryDate", sent}}), kToolsOk) << sent;
    for (const char* id : {"u0", "u1", "u2"}) EXPECT_EQ(shop.column(id, "expiryDate"), stored) << sent << id;
    for (const char* id : {"u9", "b0", "f0"}) EXPECT_EQ(shop.column(id, "expiryDate"), nullptr) << sent << id;
  }
  // A product without units changes nothing.
  EXPECT_EQ(shop.put("/product/changeExpiryDate", {{"productId", "bare"}, {"expiryDate", nullptr}}), kToolsOk);
  EXPECT_EQ(shop.column("bare", "expiryDate"), "2030-01-01T00:00:00.000Z");

  shop.add("gone", {{"active", false}, {"units", kThreeUnits}});
  auto expiry = [](const char* id, Json value) { return Json{{"productId", id}, {"expiryDate", value}}; };
  shop.expect_refusals("/product/changeExpiryDate", expiry("u0", "2025-01-01"),
                       {{{{"productId", "u0"}}, kToolsValidate},
                        {expiry("", "2025-01-01"), kToolsValidate},
                        {expiry("u0", ""), kToolsValidate},
                        {expiry("u0", "soon"), kToolsValidate},
                        {expiry("u0", true), kToolsValidate},
                        {expiry("u0", Json::array()), kToolsValidate},
                        {expiry("gone", "2025-01-01"), kToolsMissingProduct},
                        {expiry("f0", "2025-01-01"), kToolsMissingProduct}});
}

TEST(ExpiryAndFeedbackHttp, FeedbackImagesGoToEveryRowOfTheGroup) {
  ProductToolsShop shop;
  shop.add_unit("a", "cA", 0, kThreeUnits);
  shop.add_unit("b", "cB", 0, kThreeUnits, {{"active", false}});
  shop.add("other-group", {{"feedbackImages", Json::array({"keep.png"})}});
  shop.add_unit("foreign", "cA", 0, kThreeUnits, {{"shopId", kOtherShopId}});
  // Rows without a group: only the named one changes.
  shop.add("loose", {{"groupId", nullptr}});
  shop.add("loose-too", {{"groupId", nullptr}, {"feedbackImages", Json::array({"keep.png"})}});

  Json ten = Json::array();
  for (int i = 0; i < 10; ++i) ten.push_back(i == 0 ? "" : "f" + std::to_string(i) + ".png");
  EXPECT_EQ(shop.put("/product/updateFeedbackImages", {{"productId", "a"}, {"feedbackImages", ten}}), kToolsOk);
  for (const char* id : {"a", "b"}) EXPECT_EQ(shop.column(id, "feedbackImages"), ten) << id;
  EXPECT_EQ(shop.column("other-group", "feedbackImages"), Json::array({"keep.png"}));
  EXPECT_EQ(shop.column("foreign", "feedbackImages"), Json::array());

  EXPECT_EQ(shop.put("/product/updateFeedbackImages", {{"productId", "a"}, {"feedbackImages", Json::array()}}),
            kToolsOk);
  for (const char* id : {"a", "b"}) EXPECT_EQ(shop.column(id, "feedbackImages"), Json::array()) << id;

  EXPECT_EQ(shop.put("/product/updateFeedbackImages", {{"productId", "loose"}, {"feedbackImages", {"n.png"}}}),
            kToolsOk);
  EXPECT_EQ(shop.column("loose", "feedbackImages"), Json::array({"n.png"}));
  EXPECT_EQ(shop.column("loose-too", "feedbackImages"), Json::array({"keep.png"}));

  Json eleven = ten;
  eleven.push_back("x.png");
  auto images = [](const char* id, Json list) { return Json{{"productId", id}, {"feedbackImages", list}}; };
  shop.expect_refusals("/product/updateFeedbackImages", images("a", Json::array()),
                       {{{{"productId", "a"}}, kToolsValidate},
                        {images("a", eleven), kToolsValidate},
                        {images("a", Json::array({1})), kToolsValidate},
                        {images("a", nullptr), kToolsValidate},
                        {images("a", "x.png"), kToolsValidate},
                        {images("b", Json::array()), kToolsMissingProduct},
                        {images("foreign", Json::array()), kToolsMissingProduct}});
}

}  // namespace expiry_and_feedback_test
