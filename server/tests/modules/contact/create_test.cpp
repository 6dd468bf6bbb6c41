// POST /contact/create over HTTP: refusals in their order (leaving nothing
// behind), the stored row, the opening debt with its pay-book entry and first
// reminder, and the shop counters that Create_Customer moves.
#include <gtest/gtest.h>

#include <regex>

#include "contact_fixture.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(ContactCreate, RefusalsComeInOrderAndWriteNothing) {
  ContactShop shop;
  const std::int64_t contacts = shop.count("Contacts");
  const Json shop_before = shop.shop();
  const std::string birthday_message = "Sinh nhật không hợp lệ. Định dạng hợp lệ: DD/MM hoặc DD/MM/YYYY";
  const std::pair<TJson, TJson> cases[] = {
      {{{"phone", "0912345678"}}, kValidate},                                           // no name
      {{{"fullName", ""}}, kValidate},                                                  // empty name
      {{{"fullName", "An"}, {"oldDebtType", 2}}, kValidate},                            // not 0, 1 or -1
      {{{"fullName", "An"}, {"oldDebtAmount", -1}}, kValidate},                         // below 0
      {{{"fullName", "An"}, {"remindNote", ""}}, kValidate},                            // empty note refused
      {{{"fullName", "An"}, {"phone", "09-1234-5678"}}, kValidate},                     // dashes
      {{{"fullName", "An"}, {"extraPhones", {""}}}, kValidate},                         // empty extra phone
      {{{"fullName", "An"}, {"isCustomer", "True"}}, kValidate},                        // only "true"/"false"
      {{{"fullName", "An"}, {"address", {{"street", "x"}}}}, kValidate},                // unknown address key
      {{{"fullName", "An"}, {"birthdays", {"31/4"}}}, refusal(birthday_message)},       // no such day
      {{{"fullName", "An"}, {"birthdays", {"29/2/2023"}}}, refusal(birthday_message)},  // not a leap year
  };
  for (const auto& [body, answer] : cases) EXPECT_EQ(shop.post("/contact/create", body), answer) << body.dump();
  EXPECT_EQ(shop.server->post("/contact/create", {{"fullName", "An"}}), (TJson{{"error", "not auth"}}));

  // The walk-in customer's phone is taken: the clash names that contact.
  TJson clash = shop.post("/contact/create", {{"fullName", "An"}, {"extraPhones", {"0999999999"}}});
  EXPECT_EQ(keys_of(clash), (std::vector<std::string>{"error", "ms", "exists"}));
  EXPECT_EQ(clash["ms"], "Đã tồn tại khách hàng trùng số điện thoại");
  ASSERT_EQ(clash["exists"].size(), 1u);
  EXPECT_EQ(clash["exists"][0]["contactId"], shop.session.shopId);
  EXPECT_EQ(clash["exists"][0].size(), 62u);  // all fields

  EXPECT_EQ(shop.count("Contacts"), contacts);
  EXPECT_EQ(shop.count("PayBooks"), 0);
  EXPECT_EQ(shop.shop()["noCustomer"], shop_before["noCustomer"]);
}

TEST(ContactCreate, StoresTheCleanedRowWithItsOpeningDebtAndCounters) {
  ContactShop shop;
  const Json before = shop.shop();
  TJson body = {{"fullName", "  Nguyễn Văn An  "},
                {"phone", "0912345678"},
                {"extraPhones", {"0281234567"}},
                {"birthdays", {" 5/7 ", "05/07", "29/2", "1/2/0990"}},
                {"isCustomer", false},
                {"isSupplier", false},
                {"textNote", "Khách quen"},
                {"address", {{"detail", "12 Lê Lợi"}, {"province", "HN"}}},
                {"oldDebtType", 1},
                {"oldDebtAmount", "150000"},
                {"rewardPoint", 99},
                {"unknown", "dropped"}};
  TJson answer = shop.post("/contact/create", body);
  ASSERT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
  const TJson& customer = answer["customer"];
  const std::string id = customer["contactId"];
  const std::string code = customer["contactCode"];
  EXPECT_TRUE(std::regex_match(code, std::regex("[1-9][A-HK-NP-Z][1-9][A-HK-NP-Z][1-9][A-HK-NP-Z]"))) << code;
  EXPECT_EQ(customer["fullName"], "Nguyễn Văn An");
  EXPECT_EQ(customer["lengthName"], 13);
  EXPECT_EQ(customer["isCustomer"], true);
  EXPECT_EQ(customer["isSupplier"], false);
  EXPECT_EQ(customer["birthdays"], (TJson{"05/07", "29/02", "01/02/990"}));
  EXPECT_EQ(customer["address"], (TJson{{"detail", "12 Lê Lợi"}}));
  EXPECT_EQ(customer["rewardPoint"], 0);
  EXPECT_EQ(customer["groupId"], 1);
  EXPECT_EQ(customer["shopId"], shop.session.shopId);
  EXPECT_EQ(customer["employeeId"], shop.session.ownerId);
  EXPECT_EQ(customer["textSearch"],
            normalize_search_text({"0912345678", "Nguyễn Văn An", "Khách quen", "0281234567", code}));
  EXPECT_EQ(customer["debtFromBuyer"], 150000);  // the row as inserted

  // The opening debt: one pay-book entry, the debt, the latest entry time.
  auto books = shop.rows("PayBooks", {StoreFilter::Eq("contactId", id)});
  ASSERT_EQ(books.size(), 1u);
  const Json& book = books[0];
  EXPECT_EQ(book["type"], 2);
  EXPECT_EQ(book["note"], "Nợ cũ");
  EXPECT_EQ(book["amount"], 150000);
  EXPECT_EQ(book["remain"], 150000);
  EXPECT_EQ(book["debtAmount"], 150000);
  EXPECT_EQ(book["contactName"], "Nguyễn Văn An");
  EXPECT_EQ(book["aliveStatus"], 1);
  const Json stored = shop.contact(id);
  EXPECT_EQ(stored["debtFromBuyer"], 150000);
  EXPECT_EQ(stored["lastTimePayBook"], book["time"]);
  EXPECT_EQ(stored["remindTimeDebt"], nullptr);  // the shop's reminder is off

  // Create_Customer moved the shop's counters and wrote the birthday rows.
  const Json after = shop.shop();
  EXPECT_EQ(number_of(after, "noCustomer") - number_of(before, "noCustomer"), 1);
  EXPECT_EQ(number_of(after, "noSupplier") - number_of(before, "noSupplier"), 0);
  EXPECT_EQ(number_of(after, "debtFromBuyer") - number_of(before, "debtFromBuyer"), 150000);
  EXPECT_EQ(number_of(after, "noDebtFromBuyer") - number_of(before, "noDebtFromBuyer"), 1);
  // (The listener keeps no day for a year of fewer than four digits.)
  EXPECT_EQ(shop.rows("DayTrackers", {StoreFilter::Eq("contactId", id)}).size(), 2u);

  // Its extra phone is taken now, also as another contact's main phone; once
  // the contact is gone it is free again.
  TJson clash = shop.post("/contact/create", {{"fullName", "Bình"}, {"phone", "0281234567"}});
  EXPECT_EQ(clash["exists"][0]["contactId"], id);
  shop.set_contact(id, {{"active", false}});
  shop.create_contact({{"fullName", "Bình"}, {"phone", "0281234567"}});
}

TEST(ContactCreate, SameNameWithoutPhonesAndDebtReminders) {
  ContactShop shop;
  const std::string first = shop.create_contact({{"fullName", "Trần Bình"}});
  TJson clash = shop.post("/contact/create", {{"fullName", "  trần   BÌNH "}});
  EXPECT_EQ(clash["ms"], "Đã tồn tại khách hàng trùng tên và trùng số điện thoại");
  ASSERT_EQ(clash["exists"].size(), 1u);
  EXPECT_EQ(clash["exists"][0]["contactId"], first);
  EXPECT_EQ(clash["exists"][0].size(), 35u);
  shop.create_contact({{"fullName", "Tran Binh"}});                           // other accents: another name
  shop.create_contact({{"fullName", "Trần Bình"}, {"phone", "0901111111"}});  // with a phone: no clash
  const std::string spaces = shop.create_contact({{"fullName", "   "}});
  EXPECT_EQ(shop.contact(spaces)["fullName"], "");
  EXPECT_EQ(shop.contact(spaces)["lengthName"], 1);

  // An opening amount of 0 books nothing.
  const std::string none = shop.create_contact({{"fullName", "Cường"}, {"oldDebtType", 1}, {"oldDebtAmount", 0}});
  EXPECT_EQ(shop.rows("PayBooks", {StoreFilter::Eq("contactId", none)}).size(), 0u);

  // The shop's reminder gives the first reminder; the amount is kept to 6
  // decimals on the debt.
  shop.set("SettingShops", "shopId", shop.session.shopId,
           {{"configRemindDebt", {{"enabled", true}, {"afterDays", 7}}}});
  const std::string owed =
      shop.create_contact({{"fullName", "Dũng"}, {"oldDebtType", -1}, {"oldDebtAmount", 10.1234567}});
  auto books = shop.rows("PayBooks", {StoreFilter::Eq("contactId", owed)});
  ASSERT_EQ(books.size(), 1u);
  EXPECT_EQ(books[0]["type"], 1);
  EXPECT_EQ(books[0]["amount"], 10.1234567);
  EXPECT_EQ(books[0]["debtAmount"], 10.123457);
  const Json stored = shop.contact(owed);
  EXPECT_EQ(stored["debtFromSeller"], 10.123457);
  EXPECT_EQ(stored["debtFromBuyer"], 0);
  EXPECT_EQ(stored["remindDebtAfterDays"], nullptr);
  const auto booked_at = time_value_to_millis(books[0]["time"]);
  ASSERT_TRUE(booked_at);
  EXPECT_EQ(stored["remindTimeDebt"], *format_time_millis(*booked_at + 7 * 86400000LL));
}

// The contact a new phone clashes with, looked up on the phone and extra-phone
// indexes: the holder of the phone or of an extra phone, only an active
// contact of this shop, and of two holders the one stored first. A phone
// that only a deleted or another shop's contact holds is free; once taken,
// the new contact holds it.
TEST(ContactCreate, APhoneClashNamesItsFirstActiveHolderInTheShop) {
  ContactShop shop;
  auto add = [&](const char* name, const Json& more) {
    Json row = {{"shopId", shop.session.shopId}, {"fullName", name}, {"active", true}};
    row.update(more);
    return shop.insert("Contacts", row)["contactId"].get<std::string>();
  };
  const std::string first = add("Hai", {{"phone", "0901000001"}, {"extraPhones", {"0901000002", "0901000003"}}});
  add("Ba", {{"phone", "0901000003"}});
  add("Bốn", {{"phone", "0901000004"}, {"active", false}});
  add("Năm", {{"phone", "0901000005"}, {"shopId", "another-shop"}});
  const std::pair<std::string, std::string> cases[] = {
      {"0901000001", first},  // its phone
      {"0901000002", first},  // one of its extra phones
      {"0901000003", first},  // an extra phone of the first, the phone of the second
      {"0901000004", ""},     // a deleted contact's
      {"0901000005", ""},     // another shop's contact's
  };
  for (auto [phone, holder] : cases) {
    for (const std::string key : {"phone", "extraPhones"}) {
      const TJson body = {{"fullName", "Mới"}, {key, key == "phone" ? TJson(phone) : TJson::array({phone})}};
      const std::int64_t before = shop.count("Contacts");
      TJson answer = shop.post("/contact/create", body);
      if (holder.empty()) {
        ASSERT_EQ(answer["error"], nullptr) << phone << " " << answer.dump();
        holder = answer["customer"]["contactId"].get<std::string>();
        continue;
      }
      EXPECT_EQ(answer["ms"], "Đã tồn tại khách hàng trùng số điện thoại") << phone;
      ASSERT_EQ(answer["exists"].size(), 1u) << phone;
      EXPECT_EQ(answer["exists"][0]["contactId"], holder) << phone << " " << key;
      EXPECT_EQ(shop.count("Contacts"), before) << phone;
    }
  }
}

}  // namespace
