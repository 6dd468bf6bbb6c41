// The per-product commission maps over HTTP: the body checks (a non-finite
// amount among them), the refusals after the lock (nothing written), the
// entry of a scheme with and without contact groups, the four scopes, and
// the read route.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "modules/product/commission_maps.hpp"
#include "product_list_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Prepares the shop with one flat scheme, r1, and one paid per contact group, rg. The contact
// group ids are stored once as a number and once as text, since the update has to recognise both
// forms.
struct RoseShop : ProductListShop {
  RoseShop() {
    TJson roses = {{{"id", "r1"}, {"label", "Bán lẻ"}, {"enableGroupContact", false}},
                   {{"id", "rg"}, {"label", "Theo nhóm"}, {"enableGroupContact", true}}};
    TJson groups = {{{"id", 2}, {"label", "Sỉ"}}, {{"id", "3"}, {"label", "VIP"}}};
    auto n = update_rows(db, "Shops", {{"productRoses", roses}, {"groupContacts", groups}},
                         {StoreFilter::Eq("shopId", session.shopId)});
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(n && *n == 1);
  }
  TJson roses_of(const std::string& id) { return row(id)["mapRoses"]; }
  TJson set(TJson body) { return put("/product/mapRoses/update", body); }
};

// Builds a valid body for product p and then lays extra over it, so a case can replace productId
// or roseId as well as add keys. An empty {} arrives as a null value, which has nothing to iterate
// and adds nothing.
TJson body_of(TJson extra, std::string rose = "r1", std::string scope = "single") {
  TJson body = {{"productId", "p"}, {"roseId", rose}, {"applyFor", scope}};
  for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
  return body;
}

TEST(CommissionMapsHttp, RefusalsWriteNothing) {
  RoseShop shop;
  // An entry under an unrelated scheme id, which would be lost if a refused request rewrote the
  // map.
  shop.add("p", {{"mapRoses", {{"old", 1}}}});
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  const TJson validate = kListValidateRefusal;
  // Scope and scheme id are case-sensitive: "ALL" and "R1" are refused. An amount may be sent as
  // text, yet text that reads as infinity or not-a-number is refused, also inside a contact group
  // item. For rg, leaving dataGroupContacts out gives the message that groups are needed, while
  // sending it as null already fails the body check.
  const std::vector<std::pair<TJson, TJson>> cases = {
      {TJson::array(), validate},
      {{{"roseId", "r1"}, {"applyFor", "single"}}, validate},
      {body_of({{"productId", ""}}), validate},
      {body_of({{"roseId", 5}}), validate},
      {body_of({}, "r1", "groups"), validate},
      {body_of({}, "r1", "ALL"), validate},
      {body_of({{"typeAmount", "%%"}}), validate},
      {body_of({{"typeAmount", nullptr}}), validate},
      {body_of({{"typeAmount", ""}}), validate},
      {body_of({{"amount", -1}}), validate},
      {body_of({{"amount", "abc"}}), validate},
      {body_of({{"amount", nullptr}}), validate},
      {body_of({{"amount", ""}}), validate},
      {body_of({{"amount", true}}), validate},
      {body_of({{"amount", "inf"}}), validate},
      {body_of({{"amount", " Infinity "}}), validate},
      {body_of({{"amount", "nan"}}), validate},
      {body_of({{"dataGroupContacts", {{{"typeAmount", "$"}, {"amount", 1}}}}}), validate},
      {body_of({{"dataGroupContacts", {{{"typeAmount", "$"}, {"amount", "inf"}, {"groupId", 2}}}}}), validate},
      {body_of({{"dataGroupContacts", {{{"typeAmount", "$"}, {"amount", 1}, {"groupId", "x"}}}}}), validate},
      {body_of({{"dataGroupContacts", {5}}}), validate},
      {body_of({{"productId", "gone"}}), refusal(kMissingProduct)},
      {body_of({{"productId", "foreign"}}), refusal(kMissingProduct)},
      {body_of({{"productId", "nope"}}), refusal(kMissingProduct)},
      {body_of({}, "r9"), refusal(kMissingRoseMessage)},
      {body_of({}, "R1"), refusal(kMissingRoseMessage)},
      {body_of({{"amount", 5}}, "rg", "all"), refusal(kRoseNeedsGroupsMessage)},
      {body_of({{"dataGroupContacts", nullptr}}, "rg"), validate},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_EQ(shop.set(body), expected) << body.dump();
    // Checked after each request, including those that name another product, and the "all" scope,
    // which would have reached p.
    EXPECT_EQ(shop.roses_of("p"), TJson({{"old", 1}})) << body.dump();
  }
}

// For a scheme without contact groups, the entry is just the type and amount from the body.
TEST(CommissionMapsHttp, EntryOfASchemeWithoutGroups) {
  struct Case {
    TJson extra;
    TJson entry;
  };
  // The amount is stored in the form it came in: "0" stays text and " 12.5 " keeps its spaces,
  // although both are checked as numbers. A missing typeAmount is stored as null, unlike one sent
  // as null, which is refused. Contact group items sent for r1 leave no trace in the entry.
  const std::vector<Case> cases = {
      {{{"typeAmount", "%"}, {"amount", 0}}, {{"typeAmount", "%"}, {"amount", 0}}},
      {{{"typeAmount", "$"}, {"amount", "0"}}, {{"typeAmount", "$"}, {"amount", "0"}}},
      {{{"amount", " 12.5 "}}, {{"typeAmount", nullptr}, {"amount", " 12.5 "}}},
      {{{"typeAmount", "%"}, {"amount", 5}, {"dataGroupContacts", {{{"typeAmount", "$"}, {"amount", 1}, {"groupId", 2}}}}},
       {{"typeAmount", "%"}, {"amount", 5}}},
  };
  for (const Case& c : cases) {
    RoseShop shop;
    shop.add("p");
    const TJson expected = {{"r1", c.entry}};
    EXPECT_EQ(shop.set(body_of(c.extra)), (TJson{{"error", nullptr}, {"mapRoses", expected}})) << c.extra.dump();
    // Comparing the text also checks the key order and whether the amount is a number or a string.
    EXPECT_EQ(shop.roses_of("p").dump(), expected.dump()) << c.extra.dump();
  }
}

TEST(CommissionMapsHttp, EntryOfASchemePaidPerContactGroup) {
  RoseShop shop;
  // The old rg value stands between two other schemes, to show that it is replaced in its place
  // and that its neighbours stay.
  shop.add("p", {{"mapRoses", {{"a", 1}, {"rg", 0}, {"z", 2}}}});
  auto item = [](TJson group, std::string type, TJson amount) {
    return TJson{{"typeAmount", type}, {"amount", amount}, {"groupId", group}};
  };
  // The group id becomes the key as text, so 1 and "1" share a key, as do 2 and 2.0, while "2.0"
  // and " 1" are keys of their own. For a repeated key the last item wins but the first position
  // stays: "1" begins as 3% and ends as $9.
  TJson items = {item(1, "%", 3),   item("2.0", "%", 4), item(99, "%", 5), item(2.0, "%", 6),
                 item("3", "%", 7), item(" 1", "$", 8),  item("1", "$", 9)};
  // The type and amount at the top of the body are sent to show that a scheme paid per group
  // ignores them.
  TJson reply = shop.set(body_of({{"dataGroupContacts", items}, {"typeAmount", "%"}, {"amount", 50}}, "rg"));
  // An id that matches no group is kept with "$" and 0 instead of being dropped or refused, as
  // with 99. Matching uses the exact text, so "2.0" does not count as group 2. "1" keeps its
  // amount although the shop's own groups are just 2 and "3".
  const TJson entry = {{"1", {{"typeAmount", "$"}, {"amount", 9}}},       {"2.0", {{"typeAmount", "$"}, {"amount", 0}}},
                       {"99", {{"typeAmount", "$"}, {"amount", 0}}},      {"2", {{"typeAmount", "%"}, {"amount", 6}}},
                       {"3", {{"typeAmount", "%"}, {"amount", 7}}},       {" 1", {{"typeAmount", "$"}, {"amount", 0}}}};
  const TJson map = {{"a", 1}, {"rg", entry}, {"z", 2}};
  EXPECT_EQ(reply.dump(), (TJson{{"error", nullptr}, {"mapRoses", map}}).dump());
  EXPECT_EQ(shop.roses_of("p").dump(), map.dump());

  // An empty list is accepted, unlike a missing one, and replaces the entry with an empty object.
  EXPECT_EQ(shop.set(body_of({{"dataGroupContacts", TJson::array()}}, "rg")),
            (TJson{{"error", nullptr}, {"mapRoses", {{"a", 1}, {"rg", TJson::object()}, {"z", 2}}}}));
}

TEST(CommissionMapsHttp, ScopesChooseTheProducts) {
  struct Case {
    std::string scope, product;
    std::vector<std::string> changed;
  };
  // The scope is taken from the named product's own group or category. A product without a group
  // reaches the others without one: "group" on loose also changes loose2. "category" on p reaches
  // c2 in another group but not p2, which has no category.
  const std::vector<Case> cases = {
      {"single", "p", {"p"}},
      {"group", "p", {"p", "p2"}},
      {"group", "loose", {"loose", "loose2"}},
      {"category", "p", {"p", "c2"}},
      {"category", "c2", {"p", "c2"}},
      {"all", "p", {"p", "p2", "c2", "loose", "loose2"}},
  };
  const std::vector<std::string> all = {"p", "p2", "c2", "loose", "loose2", "gone", "foreign"};
  for (const Case& c : cases) {
    RoseShop shop;
    // The starting maps cover null, an array, no value given and a filled object. The ones that
    // are not objects have to be replaced by a new map instead of failing the request.
    shop.add("p", {{"groupId", "g"}, {"categoryId", "k"}, {"mapRoses", nullptr}});
    shop.add("p2", {{"groupId", "g"}, {"mapRoses", TJson::array()}});
    shop.add("c2", {{"groupId", "h"}, {"categoryId", "k"}});
    shop.add("loose", {{"groupId", nullptr}, {"categoryId", "m"}});
    // The r1 entry is overwritten and x survives, so an existing map is merged and not replaced.
    shop.add("loose2", {{"groupId", nullptr}, {"mapRoses", {{"r1", 7}, {"x", 1}}}});
    // This product and the next match p's group and category, so only the active flag and the shop
    // exclude them.
    shop.add("gone", {{"groupId", "g"}, {"categoryId", "k"}, {"active", false}});
    shop.add("foreign", {{"groupId", "g"}, {"categoryId", "k"}, {"shopId", kOtherShopId}});
    TJson body = {{"productId", c.product}, {"roseId", "r1"}, {"applyFor", c.scope}, {"typeAmount", "%"}, {"amount", 2}};
    ASSERT_TRUE(ok(shop.set(body))) << body.dump();
    const TJson entry = {{"typeAmount", "%"}, {"amount", 2}};
    for (const std::string& id : all) {
      const bool changed = std::find(c.changed.begin(), c.changed.end(), id) != c.changed.end();
      TJson map = shop.roses_of(id);
      if (!changed) {
        // An unselected product may not have gained an r1 entry. loose2 is exempt because it was
        // added with one.
        EXPECT_TRUE(map.is_null() || !map.is_object() || !map.contains("r1") || id == "loose2") << c.scope << " " << id;
        continue;
      }
      EXPECT_EQ(map.dump(), (id == "loose2" ? TJson{{"r1", entry}, {"x", 1}} : TJson{{"r1", entry}}).dump())
          << c.scope << " " << id;
    }
  }
}

// Reading does no conversion: a stored text or number comes back as it is, not as an empty map.
TEST(CommissionMapsHttp, ReadAnswersTheStoredValue) {
  RoseShop shop;
  shop.add("obj", {{"mapRoses", {{"r1", {{"typeAmount", "$"}, {"amount", 3}}}}}});
  shop.add("empty", {{"mapRoses", TJson::object()}});
  shop.add("text", {{"mapRoses", "abc"}});
  shop.add("number", {{"mapRoses", 4}});
  shop.add("gone", {{"mapRoses", {{"r1", 1}}}, {"active", false}});
  // An inactive or unknown product answers null without an error, whereas the update route refuses
  // the same ids.
  const std::vector<std::pair<std::string, TJson>> cases = {
      {"obj", {{"r1", {{"typeAmount", "$"}, {"amount", 3}}}}},
      {"empty", TJson::object()},
      {"text", "abc"},
      {"number", 4},
      {"gone", nullptr},
      {"nope", nullptr},
  };
  for (const auto& [id, expected] : cases)
    EXPECT_EQ(shop.get("/product/mapRoses/get?productId=" + id), (TJson{{"error", nullptr}, {"mapRoses", expected}}))
        << id;
  // A missing id and an empty one are both refused, so neither is taken for an unknown product.
  for (const char* path : {"/product/mapRoses/get", "/product/mapRoses/get?productId="})
    EXPECT_EQ(shop.get(path), (TJson{{"error", "validate"}, {"ms", kInvalidDataMessage}})) << path;
}

}  // namespace
