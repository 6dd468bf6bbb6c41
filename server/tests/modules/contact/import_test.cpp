// POST /contact/import over HTTP: the limits of the upload, the clean-up and
// merge rules against the shop's active contacts, and Import_Contacts.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "contact_fixture.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Posts uploads to the import route of a shop built anew for each test, then reads the stored
// contacts back to see what the reply really stands for. One test sends bodies on both sides of
// the limits, one sends a single upload whose elements meet each other and the contacts already
// stored, and one joins two long names. The stored state matters as much as the answer: row counts
// taken before and after show that a refused body wrote nothing, and the shop's counter must move
// by the number of new contacts reported.
TEST(ContactImport, RefusesAWrongUploadWhole) {
  ContactShop shop;
  const std::int64_t contacts = shop.count("Contacts");
  const TJson ok_element = {{"fullName", "An"}, {"phone", "0911000001"}};
  // Each body breaks one rule. The third pairs a good element with one holding an unlisted key,
  // "address", so it also shows that one bad element refuses its neighbours. The 151-character
  // phone and the 10001 elements are one past the sizes accepted further down.
  const TJson cases[] = {
      TJson::object(),
      {{"contacts", {1}}},
      {{"contacts", {ok_element, {{"fullName", "B"}, {"address", "x"}}}}},
      {{"contacts", {{{"fullName", "B"}, {"extraPhones", nullptr}}}}},
      {{"contacts", {{{"fullName", "B"}, {"extraPhones", {""}}}}}},
      {{"contacts", {{{"fullName", "B"}, {"extraPhones", {std::string(151, '1')}}}}}},
      {{"contacts", {{{"fullName", "B"}, {"extraPhones", {1}}}}}},
      {{"contacts", {{{"fullName", 5}}}}},
      {{"contacts", TJson(10001, ok_element)}},
  };
  // The message is cut to 200 characters because the last body would otherwise print 10001
  // elements.
  for (const TJson& body : cases)
    EXPECT_EQ(shop.post("/contact/import", body), kValidate) << body.dump().substr(0, 200);
  EXPECT_EQ(shop.count("Contacts"), contacts);

  // 10,000 elements pass the limit; nameless ones are skipped.
  EXPECT_EQ(shop.post("/contact/import", {{"contacts", TJson(10000, {{"fullName", ""}})}}),
            (TJson{{"error", nullptr}, {"numberOfNewContacts", 0}}));
  EXPECT_EQ(
      shop.post("/contact/import", {{"contacts", {{{"fullName", "B"}, {"extraPhones", {std::string(150, '1')}}}}}}),
      (TJson{{"error", nullptr}, {"numberOfNewContacts", 1}}));
  // The 10,000 nameless elements added no row, so the single extra one comes from the
  // 150-character phone.
  EXPECT_EQ(shop.count("Contacts"), contacts + 1);
}

TEST(ContactImport, MergesTheUploadWithTheActiveContacts) {
  ContactShop shop;
  const std::string an = shop.create_contact({{"fullName", "Nguyễn An"}, {"phone", "0911000001"}});
  const std::string binh = shop.create_contact({{"fullName", "Bình"}, {"phone", "0911000002"}});
  const std::string gone = shop.create_contact({{"fullName", "Cường"}, {"phone", "0911000003"}});
  shop.set_contact(gone, {{"active", false}});
  // An old time serves as a marker: if the import rewrote Bình's row with a fresh time, the later
  // comparison would show it.
  shop.set_contact(binh, {{"updatedAt", "2000-01-01T00:00:00.000Z"}});
  // Read after the three creations and the deactivation, so the difference taken at the end counts
  // the import alone.
  const Json before = shop.shop();
  const std::string long_name(256, 'x');
  // Thirteen elements give six new contacts: Cường, Dương with Em, Giang, Hà with HÀ, Ích and the
  // three spaces. The others update An, leave Bình as he is, or are dropped.
  TJson upload = TJson::array({
      {{"fullName", "nguyễn   AN"}, {"phone", "0911-000-009"}},                             // updates An
      {{"fullName", "Khác"}, {"phone", "0911000002"}},                                      // Bình's phone: dropped
      {{"fullName", "Cường"}, {"phone", "0911000003"}},                                     // only an inactive match
      {{"fullName", "Dương"}, {"phone", "09 1100 0004"}, {"extraPhones", {"0911000005"}}},  // shares a phone
      {{"fullName", "Em"}, {"phone", "0911000005"}, {"extraPhones", {"0911000006"}}},       // ... with this one
      {{"fullName", "Giang"}, {"phone", "1234567890123456789012345"}},                      // 20 digits kept
      {{"fullName", "Hà"}},                                                                 // no phone: null
      {{"fullName", "HÀ"}, {"extraPhones", {"0911000007"}}},                                // same name key
      {{"fullName", "Ích"}, {"phone", "không số"}},                                         // no digit: ""
      {{"fullName", "   "}},                                                                // kept as sent
      {{"fullName", long_name}},                                                            // skipped
      {{"fullName", nullptr}},                                                              // skipped
      {{"fullName", "bình"}, {"extraPhones", {"0911000001"}}},  // Bình; An's phone left out: nothing to write
  });
  ASSERT_EQ(shop.post("/contact/import", {{"contacts", upload}}),
            (TJson{{"error", nullptr}, {"numberOfNewContacts", 6}}));

  std::map<std::string, Json> by_name;
  std::set<std::string> codes;
  auto active = shop.rows("Contacts", {StoreFilter::Eq("active", true)});
  for (const Json& row : active) {
    by_name[row["fullName"]] = row;
    codes.insert(row["contactCode"].get<std::string>());
  }
  EXPECT_EQ(codes.size(), active.size());  // every code differs
  const Json updated = shop.contact(an);
  EXPECT_EQ(updated["fullName"], "nguyễn   AN");
  // The separators are stripped from 0911-000-009, which becomes the main phone, and the old main
  // phone moves to the extra ones instead of being lost.
  EXPECT_EQ(updated["phone"], "0911000009");
  EXPECT_EQ(updated["extraPhones"], (Json{"0911000001"}));
  EXPECT_EQ(shop.contact(binh)["updatedAt"], "2000-01-01T00:00:00.000Z");
  EXPECT_EQ(shop.contact(binh)["fullName"], "Bình");
  // Needed before the inequality: operator[] would insert a null row for a missing name, and null
  // differs from the old id too.
  ASSERT_TRUE(by_name.contains("Cường"));
  EXPECT_NE(by_name["Cường"]["contactId"], gone);
  ASSERT_TRUE(by_name.contains("Dương Em"));
  EXPECT_EQ(by_name["Dương Em"]["phone"], "0911000004");
  EXPECT_EQ(by_name["Dương Em"]["extraPhones"], (Json{"0911000005", "0911000006"}));
  EXPECT_EQ(by_name["Giang"]["phone"], "12345678901234567890");
  // The first Hà has no phone, so the extra phone of the second is moved up to the main place and
  // the extra list ends empty.
  EXPECT_EQ(by_name["Hà"]["phone"], "0911000007");
  EXPECT_EQ(by_name["Hà"]["extraPhones"], Json::array());
  EXPECT_EQ(by_name["Ích"]["phone"], "");
  EXPECT_EQ(by_name["   "]["lengthName"], 1);
  EXPECT_FALSE(by_name.contains("Khác"));
  const std::string code = by_name["Giang"]["contactCode"];
  // The expected text is folded in two steps, name and phone first and then that result with the
  // code, because the code is joined to a text already normalized.
  EXPECT_EQ(by_name["Giang"]["textSearch"],
            normalize_search_text({normalize_search_text({"Giang", "12345678901234567890"}), code}));
  EXPECT_EQ(number_of(shop.shop(), "noCustomer") - number_of(before, "noCustomer"), 6);  // Import_Contacts
}

TEST(ContactImport, NamesJoinedFromAnUploadAreCut) {
  ContactShop shop;
  const std::string first(200, 'a'), second(200, 'b');
  TJson upload = {{{"fullName", first}, {"phone", "0911000001"}}, {{"fullName", second}, {"phone", "0911000001"}}};
  ASSERT_EQ(shop.post("/contact/import", {{"contacts", upload}})["numberOfNewContacts"], 1);
  auto rows = shop.rows("Contacts", {StoreFilter::Eq("phone", "0911000001")});
  ASSERT_EQ(rows.size(), 1u);
  // Joined with a space the names would run to 401 characters; the cut at 100 falls inside the
  // first, so no b is left.
  EXPECT_EQ(rows[0]["fullName"], std::string(100, 'a'));
}

}  // namespace
