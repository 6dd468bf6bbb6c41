// The rules of a rent order body: cut down to its fields, checked field by
// field, with the checks across fields and the lines.
#include <gtest/gtest.h>

#include "modules/rent_order/rent_body_rules.hpp"

using namespace mirel;

namespace {

// Returns a fresh body on each call, because validation changes the body it is given.
Json valid_body() {
  return Json::parse(R"({"enableDelivery": false, "enableWholeSalePrice": false, "contactId": "C",
      "productAmount": 100, "moneyPay": 0, "moneyFromCustomer": 0, "moneyDiscount": 0, "moneyPromotion": 0,
      "netAmount": 100, "deliveringTime": null, "transportFee": 0, "appointmentTime": null,
      "typeOfMoneyId": "cash", "SellLines": [{"productId": "p", "quantity": 1}],
      "extraInfo": {"depositHoldDate": 0, "other": 1}})");
}

// Positions are pinned as well as sizes, so a rule added or moved ahead of `typeOfMoneyId` shows
// up here. The update table is one rule shorter than the creation table and ends with `orderId`.
TEST(RentBodyRules, RuleTables) {
  EXPECT_EQ(rent_order_body_rules(false).size(), 35u);
  EXPECT_EQ(rent_order_body_rules(true).size(), 34u);
  EXPECT_EQ(rent_order_body_rules(true).back().name, "orderId");
  EXPECT_EQ(rent_order_body_rules(false)[33].name, "typeOfMoneyId");
  EXPECT_EQ(rent_extra_info_rules().size(), 7u);
  EXPECT_EQ(rent_line_rules().size(), 14u);
}

TEST(RentBodyRules, ChecksAcrossTheBody) {
  struct Case {
    const char* name;
    const char* patch;  // merged over the valid body; "<absent>" removes a key
    bool passes;
    // Rows that leave this out are checked as a creation.
    bool is_update = false;
  };
  // A patch replaces whole top-level keys, so rows that set `extraInfo` repeat `depositHoldDate`;
  // without it they would fail for that reason instead. Numeric text such as "3" counts as a
  // number, while "inf" and "nan" are refused. The bound on amounts is inclusive: 1e15 passes and
  // 1000000000000001, one more, does not. A double holds both exactly, so the step of one is a
  // real test. Delivery set to true needs the `addressToShip` key to be present, but null is
  // enough.
  const std::vector<Case> cases = {
      {"valid", "{}", true},
      {"no enableDelivery", R"({"enableDelivery": "<absent>"})", false},
      {"delivery without address", R"({"enableDelivery": true})", false},
      {"delivery with null address", R"({"enableDelivery": true, "addressToShip": null})", true},
      {"delivery as text skips the address", R"({"enableDelivery": "true"})", true},
      {"orderType 1", R"({"orderType": 1})", true},
      {"orderType 3", R"({"orderType": 3})", true},
      {"orderType text 2", R"({"orderType": "2"})", true},
      {"orderType 0", R"({"orderType": 0})", false},
      {"orderType 4", R"({"orderType": 4})", false},
      {"orderType 1.5", R"({"orderType": 1.5})", false},
      {"deskId not a number", R"({"deskId": "desk"})", false},
      {"no depositHoldDate", R"({"extraInfo": {"rentDays": 2}})", false},
      {"rentDays 0", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": 0}})", false},
      {"rentDays text", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": "abc"}})", false},
      {"rentDays 2.5", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": 2.5}})", false},
      {"rentDays null", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": null}})", true},
      {"rentDays text 3", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": "3"}})", true},
      {"lines missing", R"({"SellLines": "<absent>"})", false},
      {"lines empty", R"({"SellLines": []})", true},
      {"line a number", R"({"SellLines": [3]})", false},
      {"line quantity -1", R"({"SellLines": [{"quantity": -1}]})", false},
      {"line note 5", R"({"SellLines": [{"note": 5}]})", false},
      {"line note null", R"({"SellLines": [{"note": null}]})", true},
      {"line price null", R"({"SellLines": [{"price": null}]})", false},
      {"moneyFromCustomer inf", R"({"moneyFromCustomer": "inf"})", false},
      {"moneyPay nan", R"({"moneyPay": "nan"})", false},
      {"discountValue -inf", R"({"discountValue": "-inf"})", false},
      {"rentDays Infinity", R"({"extraInfo": {"depositHoldDate": 0, "rentDays": "Infinity"}})", false},
      {"line price inf", R"({"SellLines": [{"price": "inf"}]})", false},
      {"line quantity Infinity", R"({"SellLines": [{"quantity": "Infinity"}]})", false},
      {"netAmount at the bound", R"({"netAmount": 1e15})", true},
      {"netAmount past the bound", R"({"netAmount": 1.000000000000001e15})", false},
      {"line price past the bound", R"({"SellLines": [{"price": 1e308}]})", false},
      {"creation without typeOfMoneyId", R"({"typeOfMoneyId": "<absent>"})", false},
      {"update without orderId", "{}", false, true},
      {"update", R"({"orderId": "O"})", true, true},
  };
  for (const Case& c : cases) {
    Json body = valid_body();
    const Json patch = Json::parse(c.patch);
    for (auto it = patch.begin(); it != patch.end(); ++it) {
      // The marker is needed because null is itself a value the rules judge: a null `rentDays`
      // passes, while a null line price does not.
      if (it.value() == "<absent>")
        body.erase(it.key());
      else
        body[it.key()] = it.value();
    }
    // Only acceptance is compared, and `c.name` tells which row failed.
    EXPECT_EQ(validate_rent_order_body(body, c.is_update).has_value(), c.passes) << c.name;
  }
}

TEST(RentBodyRules, BodyAndLinesCutDown) {
  Json body = valid_body();
  // Neither this key nor `statusOfOrder` is refused. Unknown keys are dropped silently, so a
  // client cannot set an order's status through the body.
  body["moneyVat"] = 10;
  body["statusOfOrder"] = 5;
  // `orderLineId` and `priceCost` are cut from the line. The null `note` must survive as a key,
  // distinct from an absent one.
  body["SellLines"] = Json::parse(R"([{"orderLineId": "x", "priceCost": 9, "productId": "p", "note": null}])");
  auto lines = validate_rent_order_body(body, false);
  ASSERT_TRUE(lines);
  EXPECT_EQ(Json(*lines).dump(), R"([{"productId":"p","note":null}])");
  EXPECT_FALSE(body.contains("moneyVat"));
  EXPECT_FALSE(body.contains("statusOfOrder"));
  // The lines leave the body and come back as the function's result, so a caller must take them
  // from there.
  EXPECT_FALSE(body.contains("SellLines"));
  EXPECT_EQ(body["extraInfo"]["other"], 1);  // extraInfo is checked, not cut down

  // 100 lines is the most a body may hold; 101 is refused as a whole rather than shortened.
  for (std::size_t count : {100u, 101u}) {
    Json many = valid_body();
    many["SellLines"] = Json::array();
    for (std::size_t i = 0; i < count; ++i) many["SellLines"].push_back({{"productId", "p"}});
    EXPECT_EQ(validate_rent_order_body(many, false).has_value(), count == 100) << count;
  }
  Json refused = valid_body();
  // The number 1 does not stand in for a boolean here, unlike the text "true" accepted in the
  // table above.
  refused["enableDelivery"] = 1;
  auto error = validate_rent_order_body(refused, false);
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().code(), "validate");
}

}  // namespace
