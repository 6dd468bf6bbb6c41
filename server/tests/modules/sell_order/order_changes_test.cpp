// The change record of an order edit: the rule of each field, the lines
// compared in combo order, and the sort key of localComboId.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/sell_order/order_changes.hpp"

using namespace mirel;

namespace {

// The base for the comparisons mixes its gaps on purpose: appointmentTime is stored as null while
// priceListId is absent, so both kinds of missing value are covered.
const Json kStored = {{"contactId", "C"},
                      {"moneyDiscount", 10000},
                      {"time", "2026-05-07T03:00:00.000Z"},
                      {"appointmentTime", nullptr},
                      {"note", "giao sáng"},
                      {"redeemInfo", nullptr},
                      {"extraInfo", {{"a", 1}, {"b", {1, 2}}}},
                      {"moneyCost", 5}};

// Stored against combo order, c2 before c1, so both sides must be sorted before they are compared.
const std::vector<Json> kLines{
    {{"productId", "p"}, {"quantity", 1}, {"localComboId", "c2"}, {"note", "x"}},
    {{"productId", "q"}, {"quantity", 2}, {"localComboId", "c1"}},
};

// By default the new lines equal the stored ones, so any change found comes from the body alone.
Json changes_for(const Json& body, const std::vector<Json>& new_lines = kLines) {
  return collect_order_changes(body, new_lines, kStored, kLines);
}

// A time without a zone is read as UTC+7: 10:00:00 is 03:00:00Z, the stored instant, so nothing is
// recorded. One second more is a change, and it is recorded as the text that was sent, not in the
// stored layout.
TEST(OrderChanges, FieldRules) {
  struct Case {
    const char* name;
    Json body;
    Json changes;
  } cases[] = {
      {"same values, lines reordered", {{"contactId", "C"}, {"moneyCost", "5"}}, Json::object()},
      {"numeric text equals the number", {{"moneyDiscount", "10000"}}, Json::object()},
      {"fraction changes", {{"moneyDiscount", 10000.5}}, {{"moneyDiscount", 10000.5}}},
      {"same instant in another layout", {{"time", "2026-05-07 10:00:00"}}, Json::object()},
      {"another instant", {{"time", "2026-05-07 10:00:01"}}, {{"time", "2026-05-07 10:00:01"}}},
      {"unreadable against readable time", {{"time", "soon"}}, {{"time", "soon"}}},
      {"appointment both null", {{"appointmentTime", nullptr}}, Json::object()},
      {"null against absent", {{"priceListId", nullptr}}, Json::object()},
      {"value against absent", {{"priceListId", 2}}, {{"priceListId", 2}}},
      {"null against a value", {{"note", nullptr}}, {{"note", nullptr}}},
      {"empty redeem info is truthy", {{"redeemInfo", Json::object()}}, {{"redeemInfo", Json::object()}}},
      {"redeem info false against null", {{"redeemInfo", false}}, {{"redeemInfo", false}}},
      {"extra info in another key order", {{"extraInfo", {{"b", {1, 2}}, {"a", 1}}}}, Json::object()},
      {"extra info 1 against 1.0",
       {{"extraInfo", {{"a", 1.0}, {"b", {1, 2}}}}},
       {{"extraInfo", {{"a", 1.0}, {"b", {1, 2}}}}}},
      {"list order of the record", {{"note", "n"}, {"contactId", "D"}}, {{"contactId", "D"}, {"note", "n"}}},
      {"keys outside the list", {{"orderCode", "X"}}, Json::object()},
  };
  for (const Case& c : cases) {
    // Each case also sends the two lines swapped. Sorted by combo id they match the stored ones,
    // so SellLines must not appear.
    std::vector<Json> reordered{kLines[1], kLines[0]};
    // Compared as text because JSON equality treats 1 and 1.0 as equal, and one case depends on
    // telling them apart.
    EXPECT_EQ(changes_for(c.body, reordered).dump(), c.changes.dump()) << c.name;
  }
}

// The keys that count are pointValue, redeemType, redeemValue and isDirectRedeem. The stored key
// "other" is ignored, and the text "10" equals the number 10.
TEST(OrderChanges, RedeemInfoComparesItsFourKeysLoosely) {
  Json stored = kStored;
  stored["redeemInfo"] = {{"pointValue", 10}, {"redeemType", "$"}, {"redeemValue", 20000}, {"other", 1}};
  const Json same = {{"redeemInfo", {{"pointValue", "10"}, {"redeemType", "$"}, {"redeemValue", 20000}}}};
  EXPECT_EQ(collect_order_changes(same, kLines, stored, kLines), Json::object());
  const Json direct = {
      {"redeemInfo", {{"pointValue", 10}, {"redeemType", "$"}, {"redeemValue", 20000}, {"isDirectRedeem", true}}}};
  // isDirectRedeem is absent in the stored value, so sending true is a difference even though the
  // other three keys match.
  EXPECT_EQ(collect_order_changes(direct, kLines, stored, kLines).size(), 1u);
}

TEST(OrderChanges, LinesComparedInComboOrder) {
  std::vector<Json> more = kLines;
  more.push_back({{"productId", "r"}});
  // One added line records the whole new list, not just the addition.
  EXPECT_EQ(changes_for(Json::object(), more)["SellLines"], Json(more));

  // After the swap, index 1 is the line with combo id c2. Its note makes the lists differ, and the
  // record keeps the lines in the order sent, not in the sorted order used to compare them.
  std::vector<Json> changed{kLines[1], kLines[0]};
  changed[1]["note"] = "y";
  EXPECT_EQ(changes_for(Json::object(), changed)["SellLines"], Json(changed));

  std::vector<Json> object_value = kLines;
  // The stored line has no discountValue at all, so an empty object there already counts as a
  // difference.
  object_value[0]["discountValue"] = Json::object();
  EXPECT_TRUE(changes_for(Json::object(), object_value).contains("SellLines"));

  // Lines without a combo id keep their order: swapped, they differ.
  const std::vector<Json> plain{{{"productId", "p"}}, {{"productId", "q"}, {"localComboId", ""}}};
  const std::vector<Json> swapped{plain[1], plain[0]};
  EXPECT_TRUE(collect_order_changes(Json::object(), swapped, kStored, plain).contains("SellLines"));
  EXPECT_EQ(collect_order_changes(Json::object(), {}, kStored, {}), Json::object());
}

// Ids are sorted as text, so 12 comes before 3. 3.0 loses its fraction and 1e20 is written out in
// full. Both 0 and a missing id become "null", which puts them right after "nul", and an empty
// array becomes the empty string.
TEST(OrderChanges, ComboSortKeys) {
  const std::vector<Json> lines{
      {{"localComboId", "b"}},           {{"localComboId", 12}},    {{"localComboId", 3.0}},  {{"localComboId", -4}},
      {{"localComboId", 1.5}},           {{"localComboId", true}},  {{"localComboId", 0}},    {Json::object()},
      {{"localComboId", Json::array()}}, {{"localComboId", "nul"}}, {{"localComboId", 1e20}},
  };
  std::vector<const Json*> refs;
  for (const Json& line : lines) refs.push_back(&line);
  // Sorts pointers and leaves the lines in place, so a pointer's distance from the start of the
  // vector still gives the line's original index.
  sort_lines_by_combo_id(refs);
  std::vector<std::size_t> order;
  for (const Json* ref : refs) order.push_back(static_cast<std::size_t>(ref - lines.data()));
  // "" [] , "-4", "1.5", "100000000000000000000", "12", "3", "b", "nul", "null" x2 (stable), "true"
  EXPECT_EQ(order, (std::vector<std::size_t>{8, 3, 4, 10, 1, 2, 0, 9, 6, 7, 5}));
}

}  // namespace
