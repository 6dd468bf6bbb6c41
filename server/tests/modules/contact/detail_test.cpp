// GET /contact/{id} and PUT /contact/remindTime over HTTP.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


// One contact goes through the whole life of the detail request: read while active, missed through
// altered ids, then deactivated and missed under its own id. The steps on the live contact have to
// come before it is switched off, because after that its own id gives the same refusal as an
// unknown one.
TEST(ContactDetail, AnswersTheDetailFieldsOfAnActiveContact) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}, {"phone", "0912345678"}});
  TJson answer = shop.get("/contact/" + id);
  // The "?" default makes a missing "error" key fail as well, so only an explicit null counts as
  // success. ASSERT stops here, before the customer object is indexed.
  ASSERT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
  // The vectors compare in order, so a field that is added, dropped or moved fails. The 48 names
  // are a subset of the stored row: shopId, employeeId, textSearch and lengthName, for instance,
  // are not sent.
  EXPECT_EQ(keys_of(answer["customer"]), (std::vector<std::string>{"contactId",
                                                                   "fullName",
                                                                   "avatar",
                                                                   "address",
                                                                   "rewardPoint",
                                                                   "countUsedPromotion",
                                                                   "yearUsedBirthday",
                                                                   "timeUsedReminder",
                                                                   "defaultWholesale",
                                                                   "contactCode",
                                                                   "priceListId",
                                                                   "lastVisited",
                                                                   "textNote",
                                                                   "labelIds",
                                                                   "groupId",
                                                                   "phone",
                                                                   "socialNetwork",
                                                                   "extraPhones",
                                                                   "isSupplier",
                                                                   "isCustomer",
                                                                   "numberOfVisit",
                                                                   "noReceivedOrder",
                                                                   "noDeliveringOrder",
                                                                   "noPreOrder",
                                                                   "noWaitingOrder",
                                                                   "spendMoney",
                                                                   "debtFromBuyer",
                                                                   "debtFromSeller",
                                                                   "remindTimeDebt",
                                                                   "debtGoodsFromBuyer",
                                                                   "debtGoodsFromSeller",
                                                                   "lastTimeSupply",
                                                                   "notes",
                                                                   "noSupply",
                                                                   "supplyMoney",
                                                                   "historyRedeems",
                                                                   "lastTimePayBook",
                                                                   "noteImages",
                                                                   "bankInfo",
                                                                   "extraAddresses",
                                                                   "remindTimeReturn",
                                                                   "remindNote",
                                                                   "birthdays",
                                                                   "buyingPeriod",
                                                                   "disablePoint",
                                                                   "messengerName",
                                                                   "taxInfo",
                                                                   "remindDebtAfterDays"}));
  EXPECT_EQ(answer["customer"]["phone"], "0912345678");
  // The walk-in customer's contact id is the shop's own id, so it is read through the same route
  // as an ordinary contact.
  EXPECT_EQ(shop.get("/contact/" + shop.session.shopId)["customer"]["fullName"], "Khách lẻ");

  const TJson missing = refusal("Không tồn tại khách hàng hoặc khách hàng đã bị xóa");
  std::string upper = id;
  // toupper is undefined for negative char values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string dash_out_of_place = id;
  // Index 8 holds the first dash of the id. Swapping it with its neighbour turns
  // "0b3c9a2e-1111-..." into "0b3c9a2e1-111-...": same length and same characters, so only a check
  // of the dash positions can refuse it.
  std::swap(dash_out_of_place[8], dash_out_of_place[9]);
  // Upper-case letters pass the format check, so this is answered as a contact not found and not
  // as a validation error.
  EXPECT_EQ(shop.get("/contact/" + upper), missing);  // ids compare exactly
  EXPECT_EQ(shop.get("/contact/" + dash_out_of_place), kValidate);
  EXPECT_EQ(shop.get(std::string("/contact/") + kUnknownId), missing);
  shop.set_contact(id, {{"active", false}});
  EXPECT_EQ(shop.get("/contact/" + id), missing);
  // Calling the server directly leaves out the shop's session. The contact is already inactive
  // here, so "not auth" also shows that the login check answers before the lookup does.
  EXPECT_EQ(shop.server->get("/contact/" + id), (TJson{{"error", "not auth"}}));
}

// The first contact takes the accepted updates, first without and then with a latest pay-book
// time. The second stays untouched and serves the refusals, so those cannot come from a missing
// contact.
TEST(ContactRemindTime, SetsATimeOrDaysAfterTheLatestDebtEntry) {
  ContactShop shop;
  const std::string id = shop.create_contact({{"fullName", "An"}});
  const std::string other = shop.create_contact({{"fullName", "Bình"}});
  // The days are held apart from the answer because the response carries only remindTimeDebt; the
  // stored count has to be read from the row.
  struct Case {
    TJson body;
    TJson answer;
    Json days;
  };
  // Both cases run on the same contact, so their order matters. The first stores 3 days but adds
  // none to the time: 08:00 at UTC+7 is 01:00Z on the same date. The second omits the days and
  // sends a null time, which must clear the reminder and overwrite the 3 with 0.
  const Case cases[] = {
      // Without a latest entry the time sent is kept; a local time is UTC+7.
      {{{"contactId", id}, {"time", "2024-05-01 08:00:00"}, {"remindDebtAfterDays", 3}},
       {{"error", nullptr}, {"remindTimeDebt", "2024-05-01T01:00:00.000Z"}},
       3},
      {{{"contactId", id}, {"time", nullptr}}, {{"error", nullptr}, {"remindTimeDebt", nullptr}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shop.put("/contact/remindTime", c.body), c.answer) << c.body.dump();
    EXPECT_EQ(shop.contact(id)["remindDebtAfterDays"], c.days);
    // The stored row is Json and the expected answer TJson, so the value is converted before the
    // two are compared.
    EXPECT_EQ(to_tjson(shop.contact(id)["remindTimeDebt"]), c.answer["remindTimeDebt"]);
  }
  // With a latest entry the days count from it, whatever time is sent; an
  // inactive contact of the shop is still found.
  shop.set_contact(id, {{"lastTimePayBook", "2024-05-01T10:00:00.000Z"}, {"active", false}});
  // The text "2" is accepted as a number. Two days after 2024-05-01T10:00Z is 2024-05-03T10:00Z,
  // and the 2030 date leaves no trace in the answer.
  EXPECT_EQ(shop.put("/contact/remindTime", {{"contactId", id}, {"time", "2030-01-01"}, {"remindDebtAfterDays", "2"}}),
            (TJson{{"error", nullptr}, {"remindTimeDebt", "2024-05-03T10:00:00.000Z"}}));

  // A negative day count is refused even though the null time beside it is valid.
  EXPECT_EQ(shop.put("/contact/remindTime", {{"contactId", other}, {"time", nullptr}, {"remindDebtAfterDays", -1}}),
            kValidate);
  // Null and absent differ: a null time clears the reminder in the cases above, while leaving the
  // key out is a validation error.
  EXPECT_EQ(shop.put("/contact/remindTime", {{"contactId", other}}), kValidate);  // time is required
  // The id is well formed, so the body passes validation and the lookup refuses it, with a message
  // of its own and not the one the detail request gives.
  EXPECT_EQ(shop.put("/contact/remindTime", {{"contactId", kUnknownId}, {"time", nullptr}}),
            refusal("Không tồn tại khoản nợ"));
}

}  // namespace
