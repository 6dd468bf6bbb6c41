#pragma once
// Two properties written on every row that shares them rather than on the
// named row alone: a variant's expiry date (PUT /product/changeExpiryDate,
// the rows of each of its units) and a group's feedback images (PUT
// /product/updateFeedbackImages, every row of the group). Neither tests
// `active` on the rows it writes; the named product must be active. No
// event is raised.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// A named product and the value to write.
struct SharedProductValue {
  std::string product_id;
  Json value;
};

// `productId` a non-empty text; `expiryDate` present, null or a time
// normalize_time_value reads. Else "validate".
Result<SharedProductValue> read_expiry_date_change(Json& body);
// `productId` a non-empty text; `feedbackImages` a list of at most 10 texts.
// Else "validate".
Result<SharedProductValue> read_feedback_images_update(Json& body);

// Under the caller's lock and transaction: NOT_EXIST_PRODUCT for no active
// product of the shop; else, per entry of the product's `units`, the rows of
// its shop, variant and that unit get the date (the store writes its
// canonical UTC text, or null). A product without units changes nothing.
// Gives {}.
Result<Json> change_expiry_date(DbConn& conn, const Session& session, const SharedProductValue& change);
// NOT_EXIST_PRODUCT for no active product of the shop; else every row of
// the shop's group gets the list. A product whose groupId is no text names
// no group: only its own row is written. Gives {}.
Result<Json> update_feedback_images(DbConn& conn, const Session& session, const SharedProductValue& change);

}  // namespace mirel
