#pragma once
// The shop's promotions (table Promotions): discount programmes customers use
// by their code. Create, update, delete and read one; the lists are in
// discount_lists. The body checks run before the database lock; each
// operation runs under the caller's lock and transaction and makes its one
// write after every check, so a refusal writes nothing.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The first row of `table` whose `key_column` equals `key` and whose shopId
// is the shop's, or none.
Result<std::optional<Json>> find_shop_row_by_key(DbConn& conn, std::string_view table, std::string_view key_column,
                                                 std::string_view key, std::string_view shop_id);
// The same row, or the error code `missing` when there is none.
Result<Json> require_shop_row_by_key(DbConn& conn, std::string_view table, std::string_view key_column,
                                     std::string_view key, std::string_view shop_id, std::string_view missing);

// Whether a discount would cut more than the whole price once `changes` are
// set over `stored` (an empty object for a new one): its type (the member of
// the changes when present, else the stored one) is the text "%" and its
// value (the same way; a number, or a numeric text) is above 100.
bool cuts_more_than_the_price(const Json& changes, const Json& stored, std::string_view type_key,
                              std::string_view value_key);

// POST /discount/promotion/create. The check gives the body's promotion keys
// (every other key dropped); "validate" when promotionName, promotionCode,
// promotionType or promotionValue is missing or any key breaks its rule.
Result<Json> check_promotion_create_body(Json& body);
// {"promotion": the new row} of the shop and the session's owner;
// INVALID_DATA for a "%" promotion above 100.
Result<Json> create_promotion(DbConn& conn, const Session& session, const Json& promotion);

// PUT /discount/promotion/update. The check gives promotionId and the body's
// promotion keys; "validate" when promotionId is no text or a key breaks its
// rule.
Result<Json> check_promotion_update_body(Json& body);
// {} once the keys are set (updatedAt moves even with none).
// NOT_EXIST_PROMOTION when the shop has no such promotion; INVALID_DATA when
// the promotion would then be "%" above 100 (the body's type and value, else
// the stored ones).
Result<Json> update_promotion(DbConn& conn, const Session& session, const Json& changes);

// DELETE /discount/promotion/delete. The check gives {promotionId}; "validate"
// when it is no text.
Result<Json> check_promotion_id_body(Json& body);
// {} once the row is gone; NOT_EXIST_PROMOTION when the shop has no such
// promotion.
Result<Json> delete_promotion(DbConn& conn, const Session& session, const Json& body);

// GET /discount/promotion/{promotionId}: {"promotion": the row}; "Error from
// Server" when the shop has no such promotion.
Result<Json> read_promotion(DbConn& conn, const Session& session, const std::string& promotion_id);

}  // namespace mirel
