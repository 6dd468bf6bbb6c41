#pragma once
// The quantity price tiers of products, as the bulk product change keeps
// them: the tiers of a shop price list, stored in a product's `priceListData`
// under the list id's decimal text and counted only while the id is in its
// `priceListIds`, and the product's own wholesale tiers
// (`arrayPriceWholesales`). A tier is automatic when its `autoAdjust` is the
// JSON true (not 1, not a text): its price is the product's `price` minus its
// discount `adjust`, and follows every change of that price. A tier list is
// automatic when its first tier is.
//
// Numbers are read leniently (read_json_f64: a numeric text reads, anything
// unreadable is 0); computed prices are written by make_json_number, never
// rounded or floored.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// One price list to set on every selected product (an empty tier list takes
// the list off them).
struct PriceListPatch {
  std::int64_t id = 0;
  Json tiers = Json::array();
};

inline constexpr const char* kAutoTierListMessage =
    "Dữ liệu bảng giá bán không hợp lệ. Số lượng và số tiền giảm cần tăng dần";
inline constexpr const char* kFixedTierListMessage =
    "Dữ liệu bảng giá bán không hợp lệ. Số lượng cần tăng dần và giá bán cần giảm dần";

// A tier list as a client sends it. An empty list passes. In an automatic
// list every tier is automatic with `adjust` and `quantity` JSON numbers
// above 0, both strictly rising; in a fixed list no tier is automatic, and
// `price` and `quantity` are JSON numbers above 0, the price strictly
// falling and the quantity strictly rising. Else INVALID_DATA with
// kAutoTierListMessage or kFixedTierListMessage (by the first tier's mode).
Status check_price_tier_list(const Json& tiers);

// What the bulk change does to the tiers of the products `product_ids`
// (which it selected), on the caller's connection, lock and transaction:
//   1. each patch in order: every product gets the patch's list under the
//      id's key (an automatic list is built per product: {quantity, price =
//      price - adjust, adjust, autoAdjust: true}; a fixed one is stored as
//      sent) and the id in its `priceListIds` (appended as an integer unless
//      an element reads as the same integer); an empty list takes the id and
//      the key away. An automatic patch whose largest discount is not below
//      a product's price (a NULL price counts 0) refuses the whole change
//      naming the first such product;
//   2. when `rederive` (the sale price was just set): every automatic tier
//      of the product's counted price lists and wholesale tiers must have a
//      numeric `adjust` below the price (below any price when it is NULL:
//      only a missing or non-numeric discount refuses), tested over all
//      products before any is changed; then their prices become price -
//      adjust. A product without automatic tiers is not touched by this step.
// Each product is written once, with the columns either step changed (the
// products whose new columns are the same in one update). The
// first refusal (INVALID_DATA with its message) or store error ends the
// call; the caller's rollback undoes what was written.
Status update_price_tiers(DbConn& conn, const std::vector<std::string>& product_ids,
                          const std::vector<PriceListPatch>& patches, bool rederive);

// The steps of update_price_tiers on rows read with productId, productName,
// price, priceListIds, priceListData and arrayPriceWholesales, changing them
// in place; `written` collects per row the column names to write.
using TierColumnsWritten = std::vector<std::vector<std::string>>;
Status patch_price_list(std::vector<Json>& rows, const PriceListPatch& patch, TierColumnsWritten& written);
Status rederive_auto_tiers(std::vector<Json>& rows, TierColumnsWritten& written);

}  // namespace mirel
