#pragma once
// The bulk change of shared product properties (PUT /product/updateMeta):
// one partial product record, the meta, applied to every active product of
// the shop in the given product groups, or in one category (or in none).
// Plain columns are set in one statement; the promotional price is derived
// in one of three modes; the list columns and the `metaInfo` merge are
// written through the record store, the products with the same values in
// one update (modules/product/product_batch_writes.hpp); price-list patches and a new sale price keep
// the tier prices right (modules/product/price_tiers.hpp). Raises no event.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Most product groups and price-list patches one request may name.
inline constexpr std::size_t kMaxMetaGroups = 200;
inline constexpr std::size_t kMaxMetaPriceListPatches = 30;

inline constexpr const char* kRentTableMessage =
    "Dữ liệu bảng giá không hợp lệ. Số ngày cần tăng dần và giá thuê không được giảm";

struct UpdateMetaRequest {
  std::vector<std::string> group_ids;
  // The body's `fromCategoryId` as sent (none when the key is missing); used
  // only when no group is named.
  std::optional<Json> from_category_id;
  Json meta = Json::object();
};

// The body: an object whose `groupIds` is a list of at most kMaxMetaGroups
// texts, and whose `meta` (missing: {}) passes validate_update_meta. Else
// "validate", before any database work.
Result<UpdateMetaRequest> read_update_meta_request(Json& body);

// The meta, checked in this order (the first fault is "validate"): an
// object; every key one of the 17 meta keys; `price` and `priceRent` JSON
// numbers from 0 to kMaxAmount; `pricePromotion` null or one of "$", "%",
// "="; only when `pricePromotion` is present, `changePriceValue` a JSON
// number within kMaxAmount, above 0 for "$", 0 or more for "=", above 0 and
// at most 100 for "%"; `priceListPatches` a list of at most
// kMaxMetaPriceListPatches objects, each with an integral `priceListId`
// unlike every earlier one and a `data` list; `metaInfo` an object.
Status validate_update_meta(const Json& meta);

// The change itself, on the caller's connection, lock and transaction (the
// caller rolls back on an error: a late refusal leaves every product as it
// was). With no group and no `fromCategoryId` nothing changes. Refusals, in
// order: a bad `priceRentTables` in `metaInfo` (INVALID_DATA,
// kRentTableMessage); a bad patch tier list (check_price_tier_list); a
// uniform promotional price ("=") above the new price, or above the price of
// a selected product when no price is sent (naming the cheapest); an
// automatic discount reaching a product's price (update_price_tiers).
// The products are selected once, before the first write, and every step
// works on that id list, so a change of `categoryId` does not take the
// products out of the later steps. Gives {}.
Result<Json> update_product_meta(DbConn& conn, const Session& session, const UpdateMetaRequest& request);

}  // namespace mirel
