// GET /contact/countByGroup over HTTP: active customers counted per group
// under the contact list's search and filter, the total under "0".
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "contact_rows_fixture.hpp"
#include "query_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kLabel = "5d1e3a0c-2b4f-4c6d-8e9f-0a1b2c3d4e5f";

TEST(ContactGroupCounts, CountActiveCustomersPerGroupUnderTheListsSearchAndFilter) {
  ContactShop shop;
  // The walk-in customer made at set-up is in group 1.
  seed_contacts(shop, {
                          contact_row(shop, "thu", {{"fullName", "Thu Vân"}, {"phone", "0912345678"}, {"groupId", 2}}),
                          contact_row(shop, "lan", {{"fullName", "Lan"}, {"groupId", 2}, {"disablePoint", true}}),
                          contact_row(shop, "zero", {{"groupId", 0}, {"labelIds", Json::array({kLabel})}}),
                          contact_row(shop, "none", {{"groupId", nullptr}}),
                          contact_row(shop, "supplier", {{"groupId", 3}, {"isCustomer", false}, {"isSupplier", true}}),
                          contact_row(shop, "deleted", {{"groupId", 4}, {"active", false}}),
                          contact_row(shop, "foreign", {{"groupId", 5}, {"shopId", "another-shop"}}),
                      });
  const TJson nobody = {{"0", 0}};
  const std::pair<std::string, TJson> cases[] = {
      // Group 0 shares its key with the total and keeps its place.
      {"", {{"null", 1}, {"0", 5}, {"1", 1}, {"2", 2}}},
      {"?filter=" + url_encode("not json"), {{"null", 1}, {"0", 5}, {"1", 1}, {"2", 2}}},
      {"?filter=" + url_encode(R"({"setLabel": false})"), {{"null", 1}, {"1", 1}, {"2", 2}, {"0", 4}}},
      {"?filter=" + url_encode(std::string(R"({"labels": [")") + kLabel + "\"]}"), {{"0", 1}}},
      {"?filter=" + url_encode(R"({"setReward": true})"), {{"null", 1}, {"0", 4}, {"1", 1}, {"2", 1}}},
      {"?textSearch=" + url_encode("+84912345678"), {{"2", 1}, {"0", 1}}},
      {"?textSearch=" + url_encode("0084 912 345 678"), {{"2", 1}, {"0", 1}}},
      // Two words that are no whole words are counted again as the phrase.
      {"?textSearch=" + url_encode("Thu Vă"), {{"2", 1}, {"0", 1}}},
      // One word that finds nobody is not.
      {"?textSearch=" + url_encode("Vă"), nobody},
      {"?textSearch=zzz", nobody},
  };
  for (const auto& [query, info] : cases) {
    TJson answer = shop.get("/contact/countByGroup" + query);
    EXPECT_EQ(answer, (TJson{{"error", nullptr}, {"info", info}})) << query;
  }
}

}  // namespace
