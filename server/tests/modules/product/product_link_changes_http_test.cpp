// Setting and clearing product links over HTTP: the contain link with its
// one inactive copy of the contained product, the sell-and-recall link, and
// the refusals in their order (same ids before existence), each leaving
// nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_tools_fixture.hpp"
#include "text/codes.hpp"

using namespace mirel;
using namespace mirel::test;

namespace product_link_changes_test {

// A row without the columns a copy or a write may change on its own.
Json without_stamps(Json row) {
  // Works on its own copy of the row, so the caller's value stays whole. The columns left in,
  // createdAt among them, must be equal in a product and its copy.
  for (const char* key : {"productId", "active", "updatedAt"}) row.erase(key);
  return row;
}

// Two products are linked to the same box in turn. The first link creates the inactive copy and
// the second has to find it and leave it alone.
TEST(ProductLinkChangesHttp, LinkContainSetsTheLinkAndCopiesTheContainedProductOnce) {
  ProductToolsShop shop;
  // The quantity is stored beforehand so that a link request without containQuantity can be seen
  // to keep it.
  shop.add("a", {{"containQuantity", 3}});
  shop.add("b");
  shop.add("box", {{"price", 12000}, {"images", Json::array({"x.png"})}, {"noInventory", 7}});
  // Read before the first link, because the box's price is changed later and the copy has to match
  // the box as it was at that moment.
  const Json box = shop.row("box");
  // The id of the copy follows from the shop's id and the product's id. The test can therefore
  // compute it, and a second link of the same box arrives at the same id instead of a new one.
  const std::string copy_id = derive_stable_uuid(shop.session.shopId, "box");

  EXPECT_EQ(shop.put("/product/linkContain", {{"originalProductId", "a"}, {"containProductId", "box"}}), kToolsOk);
  EXPECT_EQ(shop.column("a", "containId"), "box");
  EXPECT_EQ(shop.column("a", "containQuantity"), 3) << "kept without the key";
  const Json copy = shop.row(copy_id);
  EXPECT_EQ(copy["active"], false);
  EXPECT_EQ(without_stamps(copy), without_stamps(box));

  // The contained product changes; a second link keeps the first copy.
  shop.set("box", {{"price", 15000}});
  // The box now costs 15000 while the copy was taken at 12000. The fraction 0.5 is a valid
  // quantity.
  EXPECT_EQ(shop.put("/product/linkContain",
                     {{"originalProductId", "b"}, {"containProductId", "box"}, {"containQuantity", 0.5}}),
            kToolsOk);
  EXPECT_EQ(shop.column("b", "containQuantity"), 0.5);
  // The full row is compared, updatedAt included, so even a rewrite with equal values would show.
  EXPECT_EQ(shop.row(copy_id), copy);
  // a, b, box and a single copy make 4 rows; a copy for each link would make 5.
  EXPECT_EQ(shop.products().size(), 4u);

  // Replacing a link: any other relation is allowed.
  EXPECT_EQ(shop.put("/product/linkContain", {{"originalProductId", "box"}, {"containProductId", "a"}}), kToolsOk);
  // a already contains box, so this link closes a circle between the two, and it is accepted.
  EXPECT_EQ(shop.column("box", "containId"), "a");
}

TEST(ProductLinkChangesHttp, LinkSellRecallSetsOnlyTheLink) {
  ProductToolsShop shop;
  shop.add("s");
  shop.add("r");
  EXPECT_EQ(shop.put("/product/linkSellRecall", {{"sellProductId", "s"}, {"recallProductId", "r"}}), kToolsOk);
  EXPECT_EQ(shop.column("s", "recallId"), "r");
  // Still just s and r: unlike linkContain, this route adds no inactive copy of the linked
  // product.
  EXPECT_EQ(shop.products().size(), 2u) << "no copy";
}

// The rows cover two ways of being unavailable: inactive, and owned by another shop. Both get the
// same missing-product answer as an unknown id.
TEST(ProductLinkChangesHttp, LinkRefusalsComeInOrderAndLeaveNothingBehind) {
  ProductToolsShop shop;
  shop.add("a");
  shop.add("box");
  shop.add("gone", {{"active", false}});
  shop.add("foreign", {{"shopId", kOtherShopId}});
  const TJson same_contain = refusal("Sản phẩm gốc và sản phẩm chứa không được trùng nhau");
  const TJson same_recall = refusal("Sản phẩm bán và sản phẩm thu hồi không được trùng nhau");
  // The discarded value stands for "leave the key out". Null cannot play that part, because an
  // explicit null quantity is itself one of the refused cases.
  auto contain = [](const char* from, const char* to, Json quantity = Json(Json::value_t::discarded)) {
    Json body = {{"originalProductId", from}, {"containProductId", to}};
    if (!quantity.is_discarded()) body["containQuantity"] = quantity;
    return body;
  };
  // A quantity that is present must be a number above zero: 0, -1, "2", true and null are refused.
  // "nope" with "nope" gets the same-ids message although neither exists, so that check comes
  // before the lookup. "a" with "A" passes it and then finds no product, so ids are compared with
  // their case.
  shop.expect_refusals("/product/linkContain", contain("a", "box"),
                       {{Json::object(), kToolsValidate},
                        {{{"originalProductId", "a"}}, kToolsValidate},
                        {contain("", "box"), kToolsValidate},
                        {contain("a", "box", 0), kToolsValidate},
                        {contain("a", "box", -1), kToolsValidate},
                        {contain("a", "box", "2"), kToolsValidate},
                        {contain("a", "box", true), kToolsValidate},
                        {contain("a", "box", nullptr), kToolsValidate},
                        {contain("nope", "nope"), same_contain},
                        {contain("gone", "box"), kToolsMissingProduct},
                        {contain("a", "gone"), kToolsMissingProduct},
                        {contain("a", "foreign"), kToolsMissingProduct},
                        {contain("a", "A"), kToolsMissingProduct}});
  auto recall = [](const char* from, const char* to) { return Json{{"sellProductId", from}, {"recallProductId", to}}; };
  // "x" with "x" shows the same order of checks here: equal ids are refused before anyone looks
  // for the product. An id sent as the number 1 fails validation.
  shop.expect_refusals("/product/linkSellRecall", recall("a", "box"),
                       {{recall("a", ""), kToolsValidate},
                        {{{"sellProductId", "a"}, {"recallProductId", 1}}, kToolsValidate},
                        {recall("x", "x"), same_recall},
                        {recall("a", "gone"), kToolsMissingProduct},
                        {recall("foreign", "a"), kToolsMissingProduct}});
}

// Clearing differs from linking in what it accepts: an inactive row of the shop is cleared too,
// and an id that matches no row of the shop is still answered with success.
TEST(ProductLinkChangesHttp, RemoveLinkContainClearsTheShopsRowWhateverItsState) {
  ProductToolsShop shop;
  shop.add("box");
  shop.add("a", {{"containId", "box"}, {"containQuantity", 6}});
  shop.add("gone", {{"containId", "box"}, {"active", false}});
  shop.add("foreign", {{"containId", "box"}, {"shopId", kOtherShopId}});
  // The ids "foreign" and "nope" get the success answer here, so a caller cannot tell from it
  // whether a row was changed.
  shop.expect_refusals("/product/removeLinkContain", {{"originalProductId", "a"}},
                       {{Json::object(), kToolsValidate},
                        {{{"originalProductId", ""}}, kToolsValidate},
                        {{{"originalProductId", "foreign"}}, kToolsOk},
                        {{{"originalProductId", "nope"}}, kToolsOk}});
  for (const char* id : {"a", "gone"})
    EXPECT_EQ(shop.put("/product/removeLinkContain", {{"originalProductId", id}}), kToolsOk) << id;
  EXPECT_EQ(shop.column("a", "containId"), nullptr);
  // Only containId is cleared. The quantity 6 stays in the row, and a later link without
  // containQuantity would keep it.
  EXPECT_EQ(shop.column("a", "containQuantity"), 6);
  EXPECT_EQ(shop.column("gone", "containId"), nullptr);
  // The success answered for this id did not touch the other shop's row.
  EXPECT_EQ(shop.column("foreign", "containId"), "box");
}

}  // namespace product_link_changes_test
