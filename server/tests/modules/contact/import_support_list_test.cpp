// GET /contact/listSupportImport over HTTP: the name and phone of every
// active contact of the shop, the walk-in customer and suppliers included.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "contact_rows_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The seeded rows differ in role, active flag and shop, so the answer shows that only the last two
// decide who is listed. A second request, after the shop's contacts are all switched off, covers
// the empty list.
TEST(ContactImportSupportList, NamesAndPhonesOfTheShopsActiveContacts) {
  ContactShop shop;
  seed_contacts(shop, {
                          contact_row(shop, "an", {{"fullName", "An"}, {"phone", "0912345678"}}),
                          contact_row(shop, "supplier", {{"fullName", "Nhà cung cấp"}, {"isCustomer", false},
                                                         {"isSupplier", true}}),
                          contact_row(shop, "deleted", {{"fullName", "Đã xóa"}, {"active", false}}),
                          contact_row(shop, "foreign", {{"fullName", "Cửa hàng khác"}, {"shopId", "another-shop"}}),
                      });
  // Set-up made this contact, so its name and phone are read from the store and not repeated here
  // as literals.
  const Json walk_in = shop.contact(shop.session.shopId);
  TJson answer = shop.get("/contact/listSupportImport");
  ASSERT_TRUE(ok(answer)) << answer.dump();
  EXPECT_EQ(keys_of(answer), (std::vector<std::string>{"error", "contacts"}));
  std::vector<TJson> contacts(answer["contacts"].begin(), answer["contacts"].end());
  // The order of the list is not part of the check. Both sides are sorted by the same key, and the
  // three names are distinct, so the result is unambiguous.
  std::sort(contacts.begin(), contacts.end(),
            [](const TJson& a, const TJson& b) { return a["fullName"].dump() < b["fullName"].dump(); });
  // A contact without a phone still carries the key, with null. Whole objects are compared, so an
  // extra field would fail too.
  std::vector<TJson> expected = {{{"fullName", "An"}, {"phone", "0912345678"}},
                                 {{"fullName", "Nhà cung cấp"}, {"phone", nullptr}},
                                 to_tjson(Json{{"fullName", walk_in["fullName"]}, {"phone", walk_in["phone"]}})};
  std::sort(expected.begin(), expected.end(),
            [](const TJson& a, const TJson& b) { return a["fullName"].dump() < b["fullName"].dump(); });
  EXPECT_EQ(contacts, expected);

  DbConn conn = open_server_db(*shop.server);
  // This also switches off the walk-in customer, while the other shop's contact stays active and
  // must still not appear.
  ASSERT_TRUE(update_rows(conn, "Contacts", {{"active", false}}, {StoreFilter::Eq("shopId", shop.session.shopId)}));
  EXPECT_EQ(shop.get("/contact/listSupportImport"), (TJson{{"error", nullptr}, {"contacts", TJson::array()}}));
}

}  // namespace
