// PUT /contact/update over HTTP: refusals in their order, the walk-in
// customer's kept name and phone, phones and addresses taken from the extra
// ones, the derived search text and name length, and Update_Customer.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


TEST(ContactUpdate, RefusalsComeInOrderAndWriteNothing) {
  ContactShop shop;
  const std::string an = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  const std::string binh = shop.create_contact({{"fullName", "Bình"}, {"extraPhones", {"0287654321"}}});
  shop.create_contact({{"fullName", "Cường"}});
  const Json before = shop.contact(an);
  const std::pair<TJson, TJson> cases[] = {
      {{{"fullName", "X"}}, kValidate},  // no id
      {{{"contactId", "not-a-uuid"}, {"fullName", "X"}}, kValidate},
      {{{"contactId", an}, {"groupId", nullptr}}, kValidate},     // null refused
      {{{"contactId", an}, {"extraAddresses", {1}}}, kValidate},  // objects or null only
      {{{"contactId", kUnknownId}, {"fullName", "X"}}, refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa")},
      {{{"contactId", an}, {"birthdays", {"30/2"}}},
       refusal("Sinh nhật không hợp lệ. Định dạng hợp lệ: DD/MM hoặc DD/MM/YYYY")},
      {{{"contactId", an}, {"extraPhones", {"0912345678", "0287654321"}}},
       refusal("Đã tồn tại khách hàng trùng số điện thoại 0287654321")},  // its own phone passes
      {{{"contactId", an}, {"phone", ""}, {"fullName", " cường "}},
       refusal("Đã tồn tại khách hàng trùng tên và trùng số điện thoại")},
  };
  for (const auto& [body, answer] : cases) EXPECT_EQ(shop.put("/contact/update", body), answer) << body.dump();
  EXPECT_EQ(shop.contact(an), before);
  EXPECT_EQ(shop.server->put("/contact/update", {{"contactId", an}}), (TJson{{"error", "not auth"}}));

  // A deleted contact is no longer found.
  shop.set_contact(binh, {{"active", false}});
  EXPECT_EQ(shop.put("/contact/update", {{"contactId", binh}, {"textNote", "x"}})["ms"],
            "Không tồn tại khách hàng hoặc khách hàng đã bị xóa");
}

TEST(ContactUpdate, WritesTheChangeWithItsDerivedKeys) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}, {"textNote", "Khách quen"}});
  const std::string code = shop.contact(id)["contactCode"];
  const Json before = shop.shop();
  TJson body = {{"contactId", id},
                {"fullName", " ab "},
                {"phone", ""},
                {"extraPhones", {"0901111111", "0902222222"}},
                {"textNote", ""},
                {"address", nullptr},
                {"extraAddresses", {{{"detail", "A"}, {"province", "P"}}, {{"detail", "B"}}}},
                {"isCustomer", false},
                {"isSupplier", false},
                {"groupId", "3"},
                {"rewardPoint", 50},
                {"active", false},
                {"contactCode", "9Z9Z9Z"}};
  ASSERT_EQ(shop.put("/contact/update", body), kOk);
  const Json row = shop.contact(id);
  EXPECT_EQ(row["fullName"], " ab ");  // with a phone the name is stored as sent
  EXPECT_EQ(row["lengthName"], 2);
  EXPECT_EQ(row["phone"], "0901111111");
  EXPECT_EQ(row["extraPhones"], (Json{"0902222222"}));
  EXPECT_EQ(row["address"], (Json{{"detail", "A"}}));
  EXPECT_EQ(row["extraAddresses"], (Json::array({{{"detail", "B"}}})));
  EXPECT_EQ(row["isCustomer"], true);
  EXPECT_EQ(row["groupId"], 3);
  EXPECT_EQ(row["textNote"], "");
  // The empty note is no note: the search text keeps the stored one.
  EXPECT_EQ(row["textSearch"], normalize_search_text({"0901111111", " ab ", "Khách quen", "0902222222", code}));
  EXPECT_EQ(row["rewardPoint"], 0);
  EXPECT_EQ(row["active"], true);
  EXPECT_EQ(row["contactCode"], code);

  // Update_Customer: a supplier flag set moves the shop's supplier count.
  ASSERT_EQ(shop.put("/contact/update", {{"contactId", id}, {"isSupplier", true}}), kOk);
  EXPECT_EQ(number_of(shop.shop(), "noSupplier") - number_of(before, "noSupplier"), 1);

  // Without phones the name is written trimmed.
  ASSERT_EQ(shop.put("/contact/update",
                     {{"contactId", id}, {"phone", nullptr}, {"extraPhones", Json::array()}, {"fullName", "  Minh  "}}),
            kOk);
  EXPECT_EQ(shop.contact(id)["fullName"], "Minh");
}

TEST(ContactUpdate, TheWalkInCustomerKeepsItsNameAndPhone) {
  ContactShop shop;
  const std::string walk_in = shop.session.shopId;
  shop.set_contact(walk_in, {{"updatedAt", "2000-01-01T00:00:00.000Z"}});
  ASSERT_EQ(shop.put("/contact/update", {{"contactId", walk_in}, {"fullName", "Khác"}, {"phone", "0911111111"}}), kOk);
  EXPECT_EQ(shop.contact(walk_in)["updatedAt"], "2000-01-01T00:00:00.000Z");  // nothing written
  ASSERT_EQ(shop.put("/contact/update", {{"contactId", walk_in}, {"fullName", "Khác"}, {"textNote", "Ghi chú"}}), kOk);
  const Json row = shop.contact(walk_in);
  EXPECT_EQ(row["fullName"], "Khách lẻ");
  EXPECT_EQ(row["phone"], "0999999999");
  EXPECT_EQ(row["textNote"], "Ghi chú");
  EXPECT_NE(row["updatedAt"], "2000-01-01T00:00:00.000Z");
}

}  // namespace
