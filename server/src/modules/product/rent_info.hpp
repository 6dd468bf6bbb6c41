#pragma once
// A product's rent information (PUT /product/updateMetaInfo): the
// `metaInfo` object that holds its rent price table (`priceRentTables`),
// deposit values, depreciation per rent, how rent days are counted and when
// a returned item can be rented again. Rent orders and product workbooks
// read these keys. No event is raised.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// What group mode does with the three rent-availability keys.
enum class RentGroupAction { Set, Clear };

struct RentInfoUpdate {
  std::string product_id;
  Json meta_info;  // an object
  std::optional<RentGroupAction> group_action;  // only with `applyToGroup` true
};

// True when `depositHoldDate`, `depositWarrant` and `depreciationPerRent`
// are each missing, null, a number at least 0 or a text that, trimmed,
// reads as one; and `typeCountRentDays` is missing, null, "offset" or
// "count". A value that is no object passes.
bool is_valid_rent_meta_info(const Json& meta_info);

// The body checked before the lock, refusing with "validate": `productId` a
// non-empty text; `metaInfo` an object (missing or not truthy: {}), whose
// `priceRentTables` passes is_valid_rent_price_table and which passes
// is_valid_rent_meta_info; `rentMetaInfoAction`, when a text, "set" or
// "clear" (any other kind of value is no action). Group mode is asked only
// by `applyToGroup` equal to true together with an action.
Result<RentInfoUpdate> read_rent_info_update(Json& body);

// Under the caller's lock and transaction: NOT_EXIST_PRODUCT for no active
// product of the shop. Group mode, when asked and the row's groupId is a
// non-empty text: on every active row of the shop's group, the three
// rent-availability keys are removed from its `metaInfo` and, for "set",
// those of the request's `metaInfo` that are present and not null put back
// at the end; no other key of the request is stored. Otherwise the named
// row's `metaInfo` is replaced whole. Every written row gets lastUpdatedAt =
// now. Gives {}.
Result<Json> update_rent_info(DbConn& conn, const Session& session, const RentInfoUpdate& update);

}  // namespace mirel
