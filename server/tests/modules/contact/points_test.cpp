// PUT /contact/updateMeta, /contact/switchRewardPoint and
// /contact/changeRewardPoint over HTTP.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Sends requests to the three reward point routes and reads the stored rows back after them, so
// both the answer and its effect are checked. The first test restores the same starting values
// before each group of requests, so its expected balances count from 3. The second follows one
// contact from start to end, so balance, switch and history carry over and its steps depend on
// their order. An old updatedAt written beforehand serves as a marker: a row that still holds it
// was not changed by the request.
constexpr const char* kStamp = "2000-01-01T00:00:00.000Z";

TEST(ContactMeta, ChangesTheChosenCustomers) {
  ContactShop shop;
  const std::string a = shop.create_contact({{"fullName", "An"}});
  const std::string b = shop.create_contact({{"fullName", "Bình"}});
  const std::string off = shop.create_contact({{"fullName", "Cường"}});
  // Chosen together with the customers below, to show that the role is checked for each id and
  // that a supplier in the list does not refuse the request.
  const std::string supplier = shop.create_contact({{"fullName", "Dũng"}, {"isSupplier", true}, {"isCustomer", false}});
  // Only these five fields are put back; labelIds and priceListId keep what a request wrote. The
  // second write for off must follow the loop, which has just set its disablePoint to false.
  auto reset = [&] {
    for (const std::string& id : {a, b, off, supplier})
      shop.set_contact(
          id, {{"rewardPoint", 3}, {"groupId", 1}, {"textNote", ""}, {"disablePoint", false}, {"updatedAt", kStamp}});
    shop.set_contact(off, {{"disablePoint", true}});
  };
  auto meta = [&](const Json& meta_body, const std::vector<std::string>& ids) {
    return shop.put("/contact/updateMeta", {{"contactIds", ids}, {"meta", to_tjson(meta_body)}});
  };
  struct Case {
    Json meta;
    Json points;  // of a, b, off
  };
  // Every balance starts at 3. Type 1 adds: 3 + 10 = 13. Type -1 subtracts: 3 - 10 = -7, stored as
  // 0. Type 0 sets the balance to 4. The third number stays 3 because off collects no points. In
  // the last case disablePoint is present, so the 10 points are ignored even though its value is
  // false.
  const Case cases[] = {
      {{{"pointType", 1}, {"pointValue", 10}}, {13, 13, 3}},
      {{{"pointType", -1}, {"pointValue", 10}}, {0, 0, 3}},  // never below 0 here
      {{{"pointType", 0}, {"pointValue", 4}}, {4, 4, 3}},
      {{{"pointType", 1}, {"pointValue", 10}, {"disablePoint", false}}, {3, 3, 3}},  // the switch wins
  };
  for (const auto& c : cases) {
    // Without this the cases would build on each other: the second would start at 13 and end at 3
    // instead of 0.
    reset();
    ASSERT_EQ(meta(c.meta, {a, b, off, supplier}), kOk) << c.meta.dump();
    EXPECT_EQ((Json{shop.contact(a)["rewardPoint"], shop.contact(b)["rewardPoint"], shop.contact(off)["rewardPoint"]}),
              c.points)
        << c.meta.dump();
    EXPECT_EQ(shop.contact(supplier)["updatedAt"], kStamp);  // suppliers are never changed
  }

  // Switching points off zeroes the balance of those whose points were on;
  // the group and note reach every chosen customer, those already off too.
  reset();
  // The 5 points sent along are ignored here too: a ends at 0, neither 8 nor 5.
  ASSERT_EQ(meta({{"disablePoint", true}, {"pointType", 1}, {"pointValue", 5}, {"groupId", 0}, {"textNote", "VIP"}},
                 {a, off}),
            kOk);
  for (const std::string& id : {a, off}) {
    const Json row = shop.contact(id);
    EXPECT_EQ(row["disablePoint"], true);
    EXPECT_EQ(row["groupId"], 1);  // the number 0 means group 1
    EXPECT_EQ(row["textNote"], "VIP");
  }
  EXPECT_EQ(shop.contact(a)["rewardPoint"], 0);
  // Its points were already off, so the 3 left in the balance is not zeroed.
  EXPECT_EQ(shop.contact(off)["rewardPoint"], 3);
  EXPECT_EQ(shop.contact(b)["updatedAt"], kStamp);

  // By group (0 meaning group 1), labels only, the text "0".
  reset();
  // Moves b out of group 1, so that choosing by that group must pass it over.
  shop.set_contact(b, {{"groupId", 2}});
  const std::string label = "0b3c9a2e-1111-4222-8333-444455556666";
  // With an empty id list, fromGroupId does the choosing; the same empty list without it, further
  // down, changes nobody and still answers kOk.
  ASSERT_EQ(shop.put("/contact/updateMeta",
                     {{"contactIds", TJson::array()}, {"fromGroupId", 0}, {"meta", {{"labelIds", {label}}}}}),
            kOk);
  EXPECT_EQ(shop.contact(a)["labelIds"], (Json{label}));
  EXPECT_NE(shop.contact(a)["updatedAt"], kStamp);
  EXPECT_EQ(shop.contact(b)["labelIds"], Json::array());
  // The text "0" is stored as group 0, while the number 0 above became group 1. The text "2.9"
  // loses its fraction and is stored as 2.
  ASSERT_EQ(meta({{"groupId", "0"}, {"priceListId", "2.9"}}, {a}), kOk);
  EXPECT_EQ(shop.contact(a)["groupId"], 0);
  EXPECT_EQ(shop.contact(a)["priceListId"], 2);

  // Nothing chosen, nothing to change, refusals.
  reset();
  EXPECT_EQ(shop.put("/contact/updateMeta", {{"contactIds", TJson::array()}, {"meta", {{"groupId", 5}}}}), kOk);
  // An empty meta object is accepted and leaves even updatedAt alone, whereas a body with no meta
  // at all is refused with its own message.
  EXPECT_EQ(meta(Json::object(), {a}), kOk);
  EXPECT_EQ(shop.contact(a)["updatedAt"], kStamp);
  EXPECT_EQ(shop.put("/contact/updateMeta", {{"contactIds", {a}}}), refusal("Thiếu meta"));
  EXPECT_EQ(meta({{"fullName", "X"}}, {a}), kValidate);
  EXPECT_EQ(meta({{"pointType", 2}}, {a}), kValidate);
  // The same id 201 times: the length of the list is what counts, not the number of different
  // contacts.
  EXPECT_EQ(meta({{"groupId", 3}}, std::vector<std::string>(201, a)), kValidate);
}

TEST(ContactPoints, SwitchAndChangeKeepTheirHistory) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}});
  shop.set_contact(id, {{"rewardPoint", 7}});
  // The text "true" is read as a boolean, but "True" is refused below, so the spelling is
  // case-sensitive.
  ASSERT_EQ(shop.put("/contact/switchRewardPoint", {{"contactId", id}, {"disablePoint", "true"}}), kOk);
  Json row = shop.contact(id);
  EXPECT_EQ(row["disablePoint"], true);
  EXPECT_EQ(row["rewardPoint"], 0);
  // Must hold before entry 0 is read; the entry's point is the amount removed, 7, and its type
  // tells the direction.
  ASSERT_EQ(row["historyRedeems"].size(), 1u);
  EXPECT_EQ(row["historyRedeems"][0]["type"], "consume");
  EXPECT_EQ(row["historyRedeems"][0]["point"], 7);
  EXPECT_EQ(row["historyRedeems"][0]["totalPoint"], 0);
  EXPECT_EQ(row["historyRedeems"][0]["note"], "Reset điểm khi tắt tích điểm với khách hàng cụ thể");
  ASSERT_EQ(shop.put("/contact/switchRewardPoint", {{"contactId", id}, {"disablePoint", true}}), kOk);
  EXPECT_EQ(shop.contact(id)["historyRedeems"].size(), 1u);  // no balance: no entry
  EXPECT_EQ(shop.put("/contact/switchRewardPoint", {{"contactId", id}, {"disablePoint", "True"}}), kValidate);

  // The walk-in customer is refused before the shop's setting is read.
  EXPECT_EQ(shop.put("/contact/changeRewardPoint", {{"contactId", shop.session.shopId}, {"value", 5}}),
            refusal("Khách lẻ (khách mặc định của shop) không hỗ trợ tích / trừ điểm thưởng"));
  // Both the shop's setting and this contact's switch stand in the way here, and the shop's
  // refusal comes first. Enabling the setting below brings out the contact's own.
  EXPECT_EQ(shop.put("/contact/changeRewardPoint", {{"contactId", id}, {"value", 5}}),
            refusal("Shop chưa bật tính năng điểm thưởng. Vào Cài đặt → Điểm thưởng để bật."));
  shop.set("Shops", "shopId", shop.session.shopId, {{"pointSettings", {{"enable", true}}}});
  EXPECT_EQ(shop.put("/contact/changeRewardPoint", {{"contactId", id}, {"value", 5}}),
            refusal("Khách hàng này đã bị tắt tính năng tích điểm"));
  ASSERT_EQ(shop.put("/contact/switchRewardPoint", {{"contactId", id}, {"disablePoint", false}}), kOk);
  shop.set_contact(id, {{"rewardPoint", 10}});

  struct Case {
    TJson value;
    const char* type;
    int point;
    int total;
  };
  // The balance runs on from 10: 10 + 5 = 15, 15 - 20 = -5, -5 + 3 = -2, -2 + 0 = -2. Unlike
  // updateMeta, this route lets it go below 0. The entry holds the amount without its sign, and a
  // change of 0 counts as "consume".
  const Case cases[] = {{5, "reward", 5, 15}, {-20, "consume", 20, -5}, {"3", "reward", 3, -2}, {0, "consume", 0, -2}};
  for (const auto& c : cases) {
    TJson answer = shop.put("/contact/changeRewardPoint", {{"contactId", id}, {"value", c.value}});
    // The names are compared as a list, so their order in the answer matters as well.
    ASSERT_EQ(keys_of(answer), (std::vector<std::string>{"error", "historyRedeem"})) << answer.dump();
    const TJson& entry = answer["historyRedeem"];
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"time", "employeeId", "orderId", "point", "totalPoint",
                                                        "action", "type", "note"}));
    EXPECT_EQ(entry["type"], c.type);
    EXPECT_EQ(entry["point"], c.point);
    EXPECT_EQ(entry["totalPoint"], c.total);
    EXPECT_EQ(entry["action"], "edit_point");
    EXPECT_EQ(entry["note"], "Sửa điểm thưởng");
    EXPECT_EQ(entry["employeeId"], shop.session.ownerId);
    EXPECT_EQ(shop.contact(id)["rewardPoint"], c.total);
  }
  // One entry from switching off with 7 points and four from the table; switching points on again
  // added none.
  EXPECT_EQ(shop.contact(id)["historyRedeems"].size(), 5u);  // newest first
  EXPECT_EQ(shop.contact(id)["historyRedeems"][0]["point"], 0);
  EXPECT_EQ(shop.put("/contact/changeRewardPoint", {{"contactId", id}, {"value", 2.5}}), kValidate);
  // A well-formed id that names no contact gets this refusal, not the validation answer.
  EXPECT_EQ(
      shop.put("/contact/changeRewardPoint", {{"contactId", "0b3c9a2e-1111-4222-8333-444455556666"}, {"value", 1}}),
      refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa"));
}

}  // namespace
