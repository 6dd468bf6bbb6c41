// The sell-order listener on goods-debt multi-recalls: the recall state
// stored on a sale, and a cancelled recall's product leaving it, from the
// cancel of its payment or from the sale's status change.
#include <gtest/gtest.h>

#include <string>

#include "sell_listener_fixture.hpp"

using namespace mirel;
using mirel::test::SellListenerTest;

namespace {

// Recall events are emitted against a sale that stores a map of products in
// extraInfo.multiRecallInfo, and that map is read back. Process_MultiRecall replaces the whole map
// when its type is 2. A cancel of type 22 removes one product, arriving either as its own event or
// inside the list of a status change. Key order matters here because a removal reorders the map,
// so those tests compare the dumped text.
const Json kRecalls = Json::parse(R"({"A": {"quantity": 1}, "B": {"quantity": 2}, "C": {"quantity": 3}})");

class SellListenerRecalls : public SellListenerTest {
 protected:
  void SetUp() override {
    SellListenerTest::SetUp();
    seed("SellOrders",
         {{"orderId", "sale"}, {"shopId", "S"}, {"extraInfo", {{"note", "giữ"}, {"multiRecallInfo", kRecalls}}}});
    seed("SellOrders", {{"orderId", "bare"}, {"shopId", "S"}, {"extraInfo", nullptr}});
  }
  Json extra_of(const std::string& id) { return row("SellOrders", id)["extraInfo"]; }
  static Json cancelled(const Json& product, const Json& type, const char* kind = "Sell_Order",
                        const char* order = "sale") {
    return {{"debtGoods", {{"referFromName", kind}, {"referFromId", order}, {"productId", product}}},
            {"type", type},
            {"shopId", "S"}};
  }
};

TEST_F(SellListenerRecalls, ProcessStoresTheStateOnlyForTypeTwo) {
  const Json state = {{"X", {{"quantity", 5}}}};
  const struct {
    Json type;
    bool acts;
  } cases[] = {{2, true},      {"2", true},      {" 2 ", true}, {2.0, true}, {2.5, false},
               {"hai", false}, {nullptr, false}, {true, false}, {1, false},  {Json::array({2}), false}};
  // The type is read as a number, so "2", " 2 " and 2.0 count as 2, while 2.5, true and the list
  // [2] do not. The null case leaves the key out of the payload.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.dump());
    // The state stored by an earlier case is cleared first, or a later case that must not act
    // would still find it.
    ASSERT_TRUE(
        update_rows(conn, "SellOrders", {{"extraInfo", {{"note", "giữ"}}}}, {StoreFilter::Eq("orderId", "sale")}));
    Json payload = {{"orderId", "sale"}, {"shopId", "S"}, {"multiRecallInfo", state}};
    if (!c.type.is_null()) payload["type"] = c.type;
    emit("Process_MultiRecall", payload);
    const Json expected = c.acts ? Json{{"note", "giữ"}, {"multiRecallInfo", state}} : Json{{"note", "giữ"}};
    EXPECT_EQ(extra_of("sale"), expected);
  }
}

TEST_F(SellListenerRecalls, ProcessOnANullExtraInfoWritesAnObjectOfTheStateAlone) {
  // The payload has no multiRecallInfo, and the key is still written, as null.
  emit("Process_MultiRecall", {{"orderId", "bare"}, {"shopId", "S"}, {"type", 2}});
  EXPECT_EQ(extra_of("bare"), Json({{"multiRecallInfo", nullptr}}));
  const Json before = snapshot();
  emit("Process_MultiRecall", {{"orderId", "bare"}, {"shopId", "T"}, {"type", 2}, {"multiRecallInfo", kRecalls}});
  emit("Process_MultiRecall", {{"orderId", ""}, {"shopId", "S"}, {"type", 2}, {"multiRecallInfo", kRecalls}});
  EXPECT_EQ(snapshot(), before);
}

TEST_F(SellListenerRecalls, CancelRemovesTheProductMovingTheLastEntryIntoItsPlace) {
  emit("Cancel_Pay_DebtGoods_MultiRecall_Data", cancelled("A", "22"));
  const Json extra = extra_of("sale");
  EXPECT_EQ(extra["note"], "giữ");
  // C, the last entry, takes the place of A, so the order becomes C, B and not B, C. The type "22"
  // given as text is accepted too.
  EXPECT_EQ(extra["multiRecallInfo"].dump(), R"({"C":{"quantity":3},"B":{"quantity":2}})");
}

TEST_F(SellListenerRecalls, CancelsOfOtherKindsTypesOrShopsWriteNothing) {
  const Json before = snapshot();
  // In turn: type 2 instead of 22, a document that is no sale, no type, an unknown order, an order
  // whose extraInfo is null, and no debtGoods.
  for (const Json& item : {cancelled("A", 2), cancelled("A", 22, "Import_Order"), cancelled("A", nullptr),
                           cancelled("A", 22, "Sell_Order", "missing"), cancelled("A", 22, "Sell_Order", "bare"),
                           Json{{"type", 22}, {"shopId", "S"}}}) {
    emit("Cancel_Pay_DebtGoods_MultiRecall_Data", item);
    EXPECT_EQ(snapshot(), before) << item.dump();
  }
}

TEST_F(SellListenerRecalls, CancelOfAProductNotInTheStateStillRewritesTheOrder) {
  const std::string stamp = row("SellOrders", "sale")["updatedAt"];
  // The tick lets a rewrite show as a new updatedAt, since the recall state itself does not
  // change.
  tick();
  emit("Cancel_Pay_DebtGoods_MultiRecall_Data", cancelled("Z", 22));
  const Json order = row("SellOrders", "sale");
  EXPECT_EQ(order["extraInfo"]["multiRecallInfo"], kRecalls);
  EXPECT_NE(order["updatedAt"], stamp);
}

TEST_F(SellListenerRecalls, StatusChangeRemovesEachCancelledRecallInOrder) {
  // Each removal works on the result of the one before: without B the map is A, C, and without A
  // only C is left.
  emit("Change_Status_Sell_Order", {{"canceledDebtGoodsMultiRecalls", {cancelled("B", 22), cancelled("A", 22)}}});
  EXPECT_EQ(extra_of("sale")["multiRecallInfo"].dump(), R"({"C":{"quantity":3}})");

  const Json before = snapshot();
  // A single record in place of the list is ignored, so C stays; a status change without the key
  // changes nothing either.
  emit("Change_Status_Sell_Order", {{"canceledDebtGoodsMultiRecalls", cancelled("C", 22)}});
  emit("Change_Status_Sell_Order", {{"order", {{"orderId", "sale"}}}});
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
