// Rent information over HTTP: the checks of the rent keys, the whole
// replacement of one row's metaInfo, and group mode, which sets or clears
// only the three rent-availability keys on the group's active rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tools_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace rent_info_test {

constexpr const char* kPath = "/product/updateMetaInfo";

// The body carries neither applyToGroup nor an action, so it asks for single mode; a case expected
// to succeed needs a row "p" in the shop first.
Json with_meta(Json meta) { return {{"productId", "p"}, {"metaInfo", std::move(meta)}}; }

// The order of the checks shows in the two "nope" bodies: with a depositWarrant of -1 the answer
// is the validation refusal, and without metaInfo it is the missing product. The accepted bodies
// before them do write to "p", which is harmless because expect_refusals takes its snapshot only
// when it is called.
TEST(RentInfoHttp, RentKeysAreCheckedBeforeAnythingIsRead) {
  ProductToolsShop shop;
  shop.add("p", {{"metaInfo", {{"old", 1}}}});
  const Json tier1 = {{"days", 1}, {"price", 100000}};
  const Json tier3 = {{"days", 3}, {"price", 250000}};
  // Tiers must rise by days (1 then 3 passes, 3 then 1 does not), with whole days and a price
  // above 0. Prices need not rise: 100000 for both 1 and 2 days passes, and so does an empty list.
  const std::pair<Json, bool> tables[] = {
      {Json::array({tier1, tier3}), true},
      {Json::array({tier3, tier1}), false},
      {Json::array({{{"days", 1.5}, {"price", 1}}}), false},
      {Json::array({{{"days", 1}, {"price", 0}}}), false},
      {Json::array({tier1, {{"days", 2}, {"price", 100000}}}), true},
      {Json::array(), true},
      {"1 day", false},
  };
  for (const auto& [table, passes] : tables) {
    EXPECT_EQ(shop.put(kPath, with_meta({{"priceRentTables", table}})), passes ? kToolsOk : kToolsValidate) << table;
  }
  // Numeric text counts as an amount, even with spaces around it, and null and 0 pass; negative
  // numbers, empty or non-numeric text and booleans are refused.
  const std::pair<Json, bool> amounts[] = {{"200000", true}, {" 5 ", true}, {nullptr, true}, {0, true},
                                           {-1, false},      {"abc", false}, {"", false},      {true, false}};
  for (const char* key : {"depositHoldDate", "depositWarrant", "depreciationPerRent"}) {
    for (const auto& [amount, passes] : amounts)
      EXPECT_EQ(shop.put(kPath, with_meta({{key, amount}})), passes ? kToolsOk : kToolsValidate) << key << amount;
  }
  // The match is exact, so "Count" fails on its capital letter alone.
  for (const auto& [days, passes] : {std::pair<Json, bool>{"offset", true}, {"count", true}, {"Count", false}, {1, false}})
    EXPECT_EQ(shop.put(kPath, with_meta({{"typeCountRentDays", days}})), passes ? kToolsOk : kToolsValidate) << days;

  // Refused before the product is looked for.
  shop.expect_refusals(kPath, with_meta(Json::object()),
                       {{{{"productId", ""}}, kToolsValidate},
                        {with_meta(Json::array()), kToolsValidate},
                        {with_meta("abc"), kToolsValidate},
                        {with_meta(true), kToolsValidate},
                        {{{"productId", "nope"}, {"metaInfo", {{"depositWarrant", -1}}}}, kToolsValidate},
                        {{{"productId", "p"}, {"rentMetaInfoAction", ""}}, kToolsValidate},
                        {{{"productId", "p"}, {"rentMetaInfoAction", "SET"}}, kToolsValidate},
                        {{{"productId", "nope"}}, kToolsMissingProduct}});
}

TEST(RentInfoHttp, SingleModeReplacesTheRowsMetaInfo) {
  ProductToolsShop shop;
  shop.add("p", {{"metaInfo", {{"old", 1}}}});
  // This row names "p" as its group, so it would reveal a single-mode write that reached beyond
  // the row asked for.
  shop.add("q", {{"groupId", "p"}, {"metaInfo", {{"old", 2}}}});
  // The amount is checked as a number but stored as the text "5", and the unknown key "custom" is
  // kept.
  const Json meta = {{"depositWarrant", "5"}, {"custom", {1, 2}}};
  EXPECT_EQ(shop.put(kPath, with_meta(meta)), kToolsOk);
  EXPECT_EQ(shop.column("p", "metaInfo"), meta);
  EXPECT_NE(shop.column("p", "lastUpdatedAt"), nullptr);
  EXPECT_EQ(shop.column("q", "metaInfo"), (Json{{"old", 2}}));

  // Group mode needs true and an action; otherwise the row alone.
  for (const Json& extra : {Json{{"applyToGroup", true}}, Json{{"applyToGroup", "true"}, {"rentMetaInfoAction", "set"}},
                            Json{{"applyToGroup", true}, {"rentMetaInfoAction", 1}}}) {
    // A metaInfo of 0 is accepted and stored as an empty object, unlike the text, true and array
    // values that are refused.
    Json body = {{"productId", "p"}, {"metaInfo", 0}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    EXPECT_EQ(shop.put(kPath, body), kToolsOk) << body;
    EXPECT_EQ(shop.column("p", "metaInfo"), Json::object()) << body;
    EXPECT_EQ(shop.column("q", "metaInfo"), (Json{{"old", 2}})) << body;
  }
}

TEST(RentInfoHttp, GroupModeSetsOrClearsOnlyTheAvailabilityKeys) {
  ProductToolsShop shop;
  const Json tables = Json::array({{{"days", 1}, {"price", 10}}});
  shop.add_unit("a", "cA", 0, Json::array(), {{"metaInfo", {{"priceRentTables", tables}, {"readyForRentAfterHours", 4}}}});
  // A stored value that is not an object counts as empty when the keys are merged in.
  shop.add_unit("b", "cB", 0, Json::array(), {{"metaInfo", "not an object"}});
  shop.add_unit("gone", "cA", 1, Json::array(), {{"active", false}, {"metaInfo", {{"x", 1}}}});
  shop.add("elsewhere", {{"metaInfo", {{"x", 1}}}});
  // A null removes its key, so the 4 hours held by "a" must go; depositWarrant is outside the
  // three keys and must reach no row.
  const Json meta = {{"rentInventoryMode", "X"}, {"readyForRentAfterDays", 2}, {"readyForRentAfterHours", nullptr},
                     {"depositWarrant", 9}};
  EXPECT_EQ(shop.put(kPath, {{"productId", "a"}, {"metaInfo", meta}, {"applyToGroup", true}, {"rentMetaInfoAction", "set"}}),
            kToolsOk);
  EXPECT_EQ(shop.column("a", "metaInfo"),
            (Json{{"priceRentTables", tables}, {"rentInventoryMode", "X"}, {"readyForRentAfterDays", 2}}));
  EXPECT_EQ(shop.column("b", "metaInfo"), (Json{{"rentInventoryMode", "X"}, {"readyForRentAfterDays", 2}}));
  // An inactive row is skipped although it shares group "g" and the classify of "a".
  EXPECT_EQ(shop.column("gone", "metaInfo"), (Json{{"x", 1}}));
  EXPECT_EQ(shop.column("elsewhere", "metaInfo"), (Json{{"x", 1}}));

  // The request names "b" and sends no metaInfo, yet "a" is cleared too, keeping its price tables.
  EXPECT_EQ(shop.put(kPath, {{"productId", "b"}, {"applyToGroup", true}, {"rentMetaInfoAction", "clear"}}), kToolsOk);
  EXPECT_EQ(shop.column("a", "metaInfo"), (Json{{"priceRentTables", tables}}));
  // With its last key gone the row holds an empty object, not null.
  EXPECT_EQ(shop.column("b", "metaInfo"), Json::object());
}

}  // namespace rent_info_test
