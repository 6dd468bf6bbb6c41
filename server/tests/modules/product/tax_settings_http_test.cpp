// Tax settings over HTTP: which product rows get the tax fields, the opening
// stock row of a period (upsert, removal, amounts evened out to zero), the
// changed mark for the tax books, and the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tools_fixture.hpp"
#include "store/kv.hpp"

using namespace mirel;
using namespace mirel::test;

namespace tax_settings_test {

// The tests here share this one route. They reach it through `shop.put`, which carries the shop's
// session, and then read the tables directly instead of trusting the answer alone.
constexpr const char* kPath = "/product/updateTaxInfo";

// Drops the columns whose values differ from run to run, so that whole rows can be compared with
// `==`. A column that is missing or unexpected fails the comparison too.
Json opening_rows(ProductToolsShop& shop) {
  Json rows = shop.table("TaxOpenInventories", "productId");
  for (Json& row : rows) {
    for (const char* key : {"id", "createdAt", "updatedAt"}) row.erase(key);
  }
  return rows;
}

// Two layers are unwrapped: the outer result tells whether the read worked, the inner optional
// whether the key exists. A failed read is reported by the EXPECT and then returned as if no mark
// were set.
std::optional<std::string> changed_mark(ProductToolsShop& shop) {
  auto value = kv_get(shop.db, "taxInventoryChangedAt:" + shop.session.shopId);
  EXPECT_TRUE(value);
  return value ? *value : std::nullopt;
}

// Builds a row with exactly the keys that `opening_rows` leaves, so a new column in the table has
// to be added here as well.
Json opening(ProductToolsShop& shop, const std::string& product, const char* period, Json quantity, Json value) {
  return {{"shopId", shop.session.shopId}, {"taxTimeKey", period},          {"productId", product},
          {"openQuantity", quantity},      {"openValue", value}};
}

TEST(TaxSettingsHttp, OpeningAmountsThatReadAsZeroZeroBoth) {
  struct Case {
    Json quantity, value;  // sent (discarded: absent)
    Json stored_quantity, stored_value;
  };
  // A discarded value stands for a key that is not sent, which JSON null cannot do because null is
  // itself one of the cases. It must never reach the body, hence the check before `openQuantity`
  // is set.
  const Json absent(Json::value_t::discarded);
  // A zero on either side clears the other: 5 with 0 is stored as 0 and 0. Text that is no number,
  // "0", false and an object count as zero too, so "abc" with 100 also gives 0 and 0. Null and
  // absent do not: null with 100 stays null and 100.
  const std::vector<Case> cases = {
      {5, 0, 0, 0},           {"abc", 100, 0, 0},          {5, 100, 5, 100},      {nullptr, 100, nullptr, 100},
      {5, "0", 0, 0},         {5, false, 0, 0},            {absent, 7, nullptr, 7},
      {5, Json::object(), 0, 0},
  };
  for (const Case& c : cases) {
    // A new shop for each case, so the row read back was inserted by this request and is not an
    // update of the previous case's row for the same product and period.
    ProductToolsShop shop;
    shop.add("p");
    Json body = {{"productId", "p"}, {"isTaxGoods", true}, {"openType", 1}, {"taxTimeKey", "2025-Q1"}};
    if (!c.quantity.is_discarded()) body["openQuantity"] = c.quantity;
    body["openValue"] = c.value;
    ASSERT_EQ(shop.put(kPath, body), kToolsOk) << body.dump();
    const Json rows = opening_rows(shop);
    // Must stop the test on a mismatch, since the next lines index the first row.
    ASSERT_EQ(rows.size(), 1u) << body.dump();
    EXPECT_EQ(rows[0]["openQuantity"], c.stored_quantity) << body.dump();
    EXPECT_EQ(rows[0]["openValue"], c.stored_value) << body.dump();
  }
}

TEST(TaxSettingsHttp, OpeningRowIsKeptPerPeriodAndRemovedWithoutAnOpening) {
  ProductToolsShop shop;
  shop.add("p");
  shop.add("q");
  const Json base = {{"productId", "p"}, {"isTaxGoods", true}, {"openType", 1}, {"taxTimeKey", "2025-Q1"}};
  // Lays the changes over `base`, the later value winning, so each call names just what differs:
  // sending only another `taxTimeKey` keeps product p and its opening type.
  auto sent = [&](Json changes) {
    Json body = base;
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    EXPECT_EQ(shop.put(kPath, body), kToolsOk) << body.dump();
  };
  sent({{"openQuantity", 5}, {"openValue", 100}});
  // A second product in the same period, there to show that neither the update nor the removals of
  // p touch it.
  sent({{"productId", "q"}, {"openQuantity", 1}, {"openValue", 1}});
  sent({{"taxTimeKey", "2025-Q2"}, {"openQuantity", 2}, {"openValue", 20}});
  sent({{"openQuantity", 6}, {"openValue", 120}});  // the same period again: updated
  // Four requests leave three rows: the last one meets the existing row of p for 2025-Q1 and
  // replaces 5 and 100 with 6 and 120.
  EXPECT_EQ(opening_rows(shop), Json::array({opening(shop, "p", "2025-Q1", 6, 120), opening(shop, "p", "2025-Q2", 2, 20),
                                             opening(shop, "q", "2025-Q1", 1, 1)}));

  sent({{"openType", 0}, {"vatRate", 8}});  // removed; the rate still written
  EXPECT_EQ(shop.column("p", "vatRate"), 8);
  // The other way to lose the row: `openType` is still 1 from `base`, but the product is no longer
  // taxed.
  sent({{"taxTimeKey", "2025-Q2"}, {"isTaxGoods", false}});
  EXPECT_EQ(opening_rows(shop), Json::array({opening(shop, "q", "2025-Q1", 1, 1)}));
  EXPECT_EQ(shop.column("p", "isTaxGoods"), false);
}

TEST(TaxSettingsHttp, TaxFieldsGoToTheVariantOrTheProductAlone) {
  ProductToolsShop shop;
  const Json two = Json::array({unit_entry(0, 1), unit_entry(1, 1)});
  shop.add_unit("v0", "cA", 0, two);
  // Inactive, yet it shares the variant of v0 in the same shop and is expected to get the fields
  // along with it.
  shop.add_unit("v1", "cA", 1, two, {{"active", false}});
  shop.add_unit("v-foreign", "cA", 0, two, {{"shopId", kOtherShopId}});
  shop.add_unit("single", "cS", 0, Json::array({unit_entry(0, 1)}));
  // Shares the variant id of "single", but the unit lists hold one entry each. A common variant id
  // is therefore not enough to spread the fields to another row.
  shop.add_unit("single-twin", "cS", 1, Json::array({unit_entry(0, 1)}));
  // No variant id: only the named row, not every row without one.
  shop.add_unit("loose", "", 0, two, {{"classifyId", nullptr}});
  shop.add_unit("loose-other", "", 0, two, {{"classifyId", nullptr}});
  const Json fields = {{"isTaxGoods", false}, {"vatRate", 10}, {"tncnRate", 1.5}};
  auto send = [&](const char* id) {
    Json body = fields;
    body["productId"] = id;
    EXPECT_EQ(shop.put(kPath, body), kToolsOk) << id;
  };
  // True only when all three fields hold the sent values.
  auto taxed = [&](const char* id) {
    const Json row = shop.row(id);
    return row["isTaxGoods"] == false && row["vatRate"] == 10 && row["tncnRate"] == 1.5;
  };
  send("v0");
  send("single");
  send("loose");
  for (const char* id : {"v0", "v1", "single", "loose"}) EXPECT_TRUE(taxed(id)) << id;
  for (const char* id : {"v-foreign", "single-twin", "loose-other"}) EXPECT_FALSE(taxed(id)) << id;

  // No tax field: the rows are only stamped.
  const Json before = shop.row("single");
  EXPECT_EQ(shop.put(kPath, {{"productId", "single"}}), kToolsOk);
  Json after = shop.row("single");
  EXPECT_NE(after["updatedAt"], before["updatedAt"]);
  // With the old stamp put back, comparing the whole row proves that no other column moved.
  after["updatedAt"] = before["updatedAt"];
  EXPECT_EQ(after, before);
}

TEST(TaxSettingsHttp, TheRepairServiceProductKeepsAnOpeningRowAndEveryWriteMarksTheBooks) {
  ProductToolsShop shop;
  // The shop's own id is sent as the product id. The test adds no product under it, and the
  // product rows must be the same afterwards.
  const std::string& id = shop.session.shopId;
  EXPECT_FALSE(changed_mark(shop));
  const Json before = shop.products();
  EXPECT_EQ(shop.put(kPath, {{"productId", id}, {"isTaxGoods", true}, {"openType", 1}, {"taxTimeKey", "2025-Q3"},
                             {"openQuantity", 3}, {"openValue", 30}}),
            kToolsOk);
  EXPECT_EQ(shop.products(), before);
  EXPECT_EQ(opening_rows(shop), Json::array({opening(shop, id, "2025-Q3", 3, 30)}));
  const auto mark = changed_mark(shop);
  ASSERT_TRUE(mark);
  // The mark is stored as text and has to read as a whole number.
  EXPECT_TRUE(parse_signed_integer_text(*mark)) << *mark;
}

TEST(TaxSettingsHttp, RefusalsLeaveNothingBehind) {
  ProductToolsShop shop;
  shop.add("p");
  shop.add("box", {{"ratioToBaseUnit", 2}});
  shop.add("holder", {{"containId", "p"}});
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  const TJson base_unit_only = refusal(
      "Chỉ áp dụng cài đặt thuế cho đơn vị cơ sở của sản phẩm. Vui lòng chọn đơn vị cơ sở (đơn vị nhỏ nhất) thay vì "
      "đơn vị quy đổi.");
  const TJson contain = refusal("Sản phẩm chứa sản phẩm khác thì không được phép thiết lập tồn đầu dạng thủ công");
  // A complete opening request, so that each refusal below comes from the product named or the
  // field changed.
  const Json opening_sent = {{"isTaxGoods", true}, {"openType", 1}, {"taxTimeKey", "2025-Q1"}, {"openQuantity", 1}};
  auto body = [&](const char* id, Json extra = Json::object()) {
    Json b = opening_sent;
    b["productId"] = id;
    for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    return b;
  };
  // An inactive product and one of another shop get the same answer as a missing one. The last
  // entry shows that `openType` sent as the text "1" still counts as a manual opening, and that
  // `isTaxGoods` false does not lift the refusal for a containing product.
  shop.expect_refusals(kPath, body("p"),
                       {{Json::object(), kToolsValidate},
                        {{{"productId", ""}}, kToolsValidate},
                        {{{"productId", nullptr}}, kToolsValidate},
                        {body("gone"), kToolsMissingProduct},
                        {body("foreign"), kToolsMissingProduct},
                        {body("box"), base_unit_only},
                        {body("holder"), contain},
                        {body("holder", {{"isTaxGoods", false}, {"openType", "1"}}), contain}});
  EXPECT_EQ(opening_rows(shop), Json::array());
  // Has to be checked before the accepted request below, because a successful write sets the mark.
  EXPECT_FALSE(changed_mark(shop));
  // A containing product may still drop its opening and change its rates.
  EXPECT_EQ(shop.put(kPath, body("holder", {{"openType", 0}})), kToolsOk);
  // The ratio in the body does not replace the stored 2, and unlike for the containing product,
  // dropping the opening does not help: a conversion unit is refused either way.
  EXPECT_EQ(shop.put(kPath, body("box", {{"ratioToBaseUnit", 1}, {"openType", 0}})), base_unit_only);
}

}  // namespace tax_settings_test
