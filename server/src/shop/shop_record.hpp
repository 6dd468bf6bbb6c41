#pragma once
// The shop's own record: the one Shops row (and its SettingShops companion).
// Every change of a list or settings object of the row is a read-modify-write
// under the database lock: read the row, take the value out
// (object_field_or_empty or clone_json_array_field), change the copy, write
// the whole value back with update_shop_row.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "text/json_fields.hpp"

namespace mirel {

inline constexpr std::string_view kShopsTable = "Shops";
inline constexpr std::string_view kSettingShopsTable = "SettingShops";

// The Shops row of the id; NOT_EXIST_SHOP (code alone) when there is none.
Result<Json> get_shop_or_not_exist(DbConn& conn, std::string_view shop_id);

// Writes the changed columns of the Shops row of `shop_id` (one UPDATE
// through the record store): keys that are not columns are ignored, and so
// are shopId and createdAt; updatedAt is stamped unless given; JSON and list
// columns are replaced whole. An id without a row changes nothing and is no
// error. The caller holds the database lock.
Status update_shop_row(DbConn& conn, std::string_view shop_id, const Json& changes);

}  // namespace mirel
