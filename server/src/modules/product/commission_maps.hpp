#pragma once
// What each sales-commission scheme of the shop (Shops.productRoses, kept by
// modules/shop_settings/commission) pays per product: a product's JSON
// column `mapRoses` maps a scheme id to {typeAmount, amount}, or, for a
// scheme paid per contact group (`enableGroupContact`), to an object from
// the group id's text to such an amount. Group 1 ("Chưa phân nhóm", the
// group of contacts put in no group) always exists, whether or not the
// shop's `groupContacts` lists it. Raises no event.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr const char* kMissingRoseMessage = "Hoa hồng sản phẩm không tồn tại";
inline constexpr const char* kRoseNeedsGroupsMessage =
    "Hoa hồng này được cấu hình theo nhóm khách hàng, vui lòng nhập mức hoa hồng cho từng nhóm";

// The body of PUT /product/mapRoses/update, else "validate" (before any
// database work): `productId` and `roseId` non-empty texts; `applyFor` one
// of "single", "group", "category", "all" (letter case counts); when
// present, `typeAmount` "$" or "%", `amount` a finite number or numeric text
// of 0 or more (within kMaxAmount), and `dataGroupContacts` a list of
// objects each with such a `typeAmount` and `amount` and a numeric
// `groupId`. Gives the body itself.
Result<Json> read_map_roses_body(Json& body);

// Sets the scheme's commission on the product (NOT_EXIST_PRODUCT when it is
// not an active product of the shop), on every active product of the shop
// with the product's groupId or categoryId (a missing one: those without),
// or on every active product of the shop. A scheme that is not the shop's
// is INVALID_DATA kMissingRoseMessage; a scheme paid per group needs
// `dataGroupContacts` (INVALID_DATA kRoseNeedsGroupsMessage): each item is
// stored under its group id's text, with its amounts when that group exists
// and {"$", 0} otherwise. Without groups the entry is {typeAmount as sent
// (null when missing), amount when truthy, else 0}. Other schemes of each
// product keep their entries and places. Runs under the caller's lock and
// transaction, one update per product. Gives {mapRoses: the product's new
// map}.
Result<Json> update_map_roses(DbConn& conn, const Session& session, const Json& body);

// GET /product/mapRoses/get: {mapRoses: the stored value of the active
// product with the query's `productId` (of any shop, whatever its JSON
// kind), or null when there is none}. The frame refuses a request without a
// non-empty `productId` before it gets here.
Result<Json> serve_map_roses(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
