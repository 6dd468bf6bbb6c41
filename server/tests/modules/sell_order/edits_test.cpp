// The five field edits of an order: their checks, refusals and writes.
#include <gtest/gtest.h>

#include "sell_order_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sends each of the five edits as a PUT request, then checks the answer and reads the stored row
// back. The checks run in a fixed order: the shape of the body first, then whether the order
// exists, and for four of the edits whether its status allows the change. A refused edit must
// leave the row as it was. Changing the employee also reaches the lines of the order, and changing
// the sub-status leaves a trace in trackingTime and metaInfo.
const TJson kNotEnded = refusal("Chỉ có thể đổi ghi chú cho đơn chưa kết thúc");

TEST(SellOrderEdits, BodyRulesAnswerValidateBeforeLookingForTheOrder) {
  SellOrderShop shop;
  const std::string order = shop.seed_order();
  struct Case {
    const char* path;
    TJson body;
  };
  // Each body breaks one rule: an orderId that is missing, null or a number, a required key left
  // out, a value of the wrong type, or a body that is no object. The cases with a usable id name a
  // real order, so their refusal can't come from a failed lookup.
  const Case cases[] = {
      {"/sellOrder/changeNote", {{"note", "x"}, {"noteImages", TJson::array()}}},
      {"/sellOrder/changeNote", {{"orderId", nullptr}, {"note", "x"}, {"noteImages", TJson::array()}}},
      {"/sellOrder/changeNote", {{"orderId", 5}, {"note", "x"}, {"noteImages", TJson::array()}}},
      {"/sellOrder/changeNote", {{"orderId", order}, {"note", "x"}}},
      {"/sellOrder/changeNote", {{"orderId", order}, {"note", "x"}, {"noteImages", nullptr}}},
      {"/sellOrder/changeLabel", {{"orderId", order}, {"labelIds", "a"}}},
      {"/sellOrder/changeEmployee", {{"orderId", order}}},
      {"/sellOrder/changeSubStatus", {{"orderId", order}, {"subStatus", "abc"}}},
      {"/sellOrder/changeSubStatus", {{"orderId", order}, {"subStatus", true}}},
      {"/sellOrder/changeAddressToShip", {{"orderId", order}, {"addressToShip", TJson::array()}}},
      {"/sellOrder/changeAddressToShip", TJson::array({1})},
  };
  for (const Case& c : cases) EXPECT_EQ(shop.put(c.path, c.body), kValidate) << c.path << " " << c.body.dump();
  // A well-formed body gets past validation, so only here does the unknown id produce the "does
  // not exist" answer.
  EXPECT_EQ(shop.put("/sellOrder/changeLabel", {{"orderId", "nope"}, {"labelIds", TJson::array()}}),
            refusal("Không tồn tại đơn hàng"));
}

TEST(SellOrderEdits, StatusDecidesWhichEditsAreAllowed) {
  SellOrderShop shop;
  const TJson label_refusal = refusal("Chỉ có thể đổi nhãn cho đơn chưa kết thúc");
  const TJson employee_refusal = refusal(
      "Chỉ có thể đổi nhân viên cho đơn đang ở trạng thái Chờ xác nhận / Chờ hàng (đơn bán) / Đang cọc (đơn thuê) / "
      "Đang giao / Đã nhận");
  const TJson address_refusal = refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại");
  // A new order for each status keeps the writes of one round out of the next.
  for (int status : {0, 1, 2, 3, 4, 5, 6, 7, -1}) {
    const std::string order = shop.seed_order({{"statusOfOrder", status}});
    // Statuses 1, 2, 4 and 5 accept note, label and employee edits. The address is stricter and
    // also refuses 5: an order in status 5 takes a new note but keeps its address.
    const bool open = status == 1 || status == 2 || status == 4 || status == 5;
    const bool undelivered = open && status != 5;
    EXPECT_EQ(shop.put("/sellOrder/changeNote", {{"orderId", order}, {"note", "n"}, {"noteImages", TJson::array()}}),
              open ? kOk : kNotEnded)
        << status;
    EXPECT_EQ(shop.put("/sellOrder/changeLabel", {{"orderId", order}, {"labelIds", TJson::array({"l"})}}),
              open ? kOk : label_refusal)
        << status;
    EXPECT_EQ(shop.put("/sellOrder/changeEmployee", {{"orderId", order}, {"employeeId", "e"}}),
              open ? kOk : employee_refusal)
        << status;
    // The sub-status has no status rule, so it is accepted even where the other four edits are
    // refused, as in status 3 or -1.
    EXPECT_EQ(shop.put("/sellOrder/changeSubStatus", {{"orderId", order}, {"subStatus", 1}}), kOk) << status;
    EXPECT_EQ(shop.put("/sellOrder/changeAddressToShip", {{"orderId", order}, {"addressToShip", TJson::object()}}),
              undelivered ? kOk : address_refusal)
        << status;
    // The row must agree with the answers: a refused note stays null, and enableDelivery turns
    // true only where the address was accepted, even though that address is an empty object.
    Json row = shop.order_row(order);
    EXPECT_EQ(row["note"], open ? Json("n") : Json(nullptr)) << status;
    EXPECT_EQ(row["enableDelivery"], undelivered) << status;
  }
}

TEST(SellOrderEdits, NoteLabelsAndEmployeeAreWritten) {
  SellOrderShop shop;
  // Every field starts with a value, so the null and empty writes below can be told apart from no
  // write at all.
  const std::string order = shop.seed_order({{"note", "old"}, {"noteImages", {"a.png"}}, {"labelIds", {"x"}}});
  const std::string line = shop.seed_line(order, {{"employeeId", "old"}});
  const std::string other = shop.seed_order();
  const std::string other_line = shop.seed_line(other, {{"employeeId", "keep"}});

  // A null note is valid and clears the old one; the validation cases refuse a missing key, not a
  // null here. The extra labelIds key does not make the body invalid.
  ASSERT_EQ(
      shop.put("/sellOrder/changeNote",
               {{"orderId", order}, {"note", nullptr}, {"noteImages", TJson::array()}, {"labelIds", {"ignored"}}}),
      kOk);
  ASSERT_EQ(shop.put("/sellOrder/changeLabel", {{"orderId", order}, {"labelIds", TJson::array()}}), kOk);
  ASSERT_EQ(shop.put("/sellOrder/changeEmployee", {{"orderId", order}, {"employeeId", nullptr}}), kOk);
  Json row = shop.order_row(order);
  EXPECT_EQ(row["note"], nullptr);
  EXPECT_EQ(row["noteImages"], Json::array());
  EXPECT_EQ(row["labelIds"], Json::array());
  EXPECT_EQ(row["employeeId"], nullptr);
  // The employee is copied to the lines of the edited order, null included, while the line of the
  // other order keeps its own.
  EXPECT_EQ(shop.row("SellLines", line)["employeeId"], nullptr);
  EXPECT_EQ(shop.row("SellLines", other_line)["employeeId"], "keep");
}

TEST(SellOrderEdits, SubStatusRecordsItsStepTimeAndActor) {
  SellOrderShop shop;
  // Steps are keyed "status-subStatus". In status 2, sub-status 1 gives "2-1", which is seeded
  // with an old time to show that a repeated step is overwritten.
  const std::string order = shop.seed_order({{"statusOfOrder", 2},
                                             {"trackingTime", {{"1-0", "earlier"}, {"2-1", "old"}}},
                                             {"metaInfo", {{"statusActors", {{"1-0", "someone"}}}, {"kept", 1}}}});
  // The sub-status is sent as the text "1" but must be stored as the number 1.
  ASSERT_EQ(shop.put("/sellOrder/changeSubStatus", {{"orderId", order}, {"subStatus", "1"}}), kOk);
  Json row = shop.order_row(order);
  EXPECT_EQ(row["subStatus"], 1);
  EXPECT_EQ(row["trackingTime"]["1-0"], "earlier");
  EXPECT_EQ(row["trackingTime"]["2-1"], row["changeStatusTime"]);
  // Comparing the dumps checks key order too: the new actor goes after the existing one, and the
  // unrelated "kept" member survives.
  EXPECT_EQ(row["metaInfo"].dump(),
            Json({{"statusActors", {{"1-0", "someone"}, {"2-1", shop.session.ownerId}}}, {"kept", 1}}).dump());

  // Fractions are accepted and appear unrounded in the key: "2-1.5".
  ASSERT_EQ(shop.put("/sellOrder/changeSubStatus", {{"orderId", order}, {"subStatus", 1.5}}), kOk);
  EXPECT_TRUE(shop.order_row(order)["trackingTime"].contains("2-1.5"));

  // With metaInfo null there is nothing to merge into, so the object is created holding just the
  // "6-2" step.
  const std::string bare = shop.seed_order({{"statusOfOrder", 6}, {"metaInfo", nullptr}});
  ASSERT_EQ(shop.put("/sellOrder/changeSubStatus", {{"orderId", bare}, {"subStatus", 2}}), kOk);
  EXPECT_EQ(shop.order_row(bare)["metaInfo"], Json({{"statusActors", {{"6-2", shop.session.ownerId}}}}));
}

TEST(SellOrderEdits, AddressToShipSetsDelivery) {
  SellOrderShop shop;
  // Delivery starts switched on, so the null address has to turn it off; the real address
  // afterwards turns it on again.
  const std::string order = shop.seed_order({{"enableDelivery", true}});
  ASSERT_EQ(shop.put("/sellOrder/changeAddressToShip", {{"orderId", order}, {"addressToShip", nullptr}}), kOk);
  EXPECT_EQ(shop.order_row(order)["addressToShip"], nullptr);
  EXPECT_EQ(shop.order_row(order)["enableDelivery"], false);
  ASSERT_EQ(shop.put("/sellOrder/changeAddressToShip", {{"orderId", order}, {"addressToShip", {{"street", "Lê Lợi"}}}}),
            kOk);
  EXPECT_EQ(shop.order_row(order)["addressToShip"], Json({{"street", "Lê Lợi"}}));
  EXPECT_EQ(shop.order_row(order)["enableDelivery"], true);
}

}  // namespace
