#pragma once
// The shop's SettingShops row: one row per shop (key shopId) of shop-wide
// settings that are not columns of Shops (templates, the debt reminder, the
// tax settings and the tax data state, the order-code counters). Readers
// and writers of single fields go through here; a shop without a row gets
// one at its first write, with every other field at its schema default, the
// same row that the order-code generator inserts, so either may come first.
// The caller holds the database lock (and a transaction when the write must
// stand with others).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The value of one field of the shop's row; null when the shop has no row
// or the field holds none. A database failure is the error.
Result<Json> read_setting_shop_field(DbConn& conn, std::string_view shop_id, std::string_view field);

// Sets the fields of `fields` (an object; keys that name no field are
// ignored) on the shop's row, renewing updatedAt; a shop without a row gets
// one holding those fields and then shopId. A database failure is the error.
Status upsert_setting_shop(DbConn& conn, std::string_view shop_id, const Json& fields);

// upsert_setting_shop for a caller that has just read whether the shop has
// its row (`has_row`), as the order-code generator does before every code:
// an UPDATE of the row or the INSERT of a new one, with no count first.
Status write_setting_shop(DbConn& conn, std::string_view shop_id, bool has_row, const Json& fields);

// upsert_setting_shop of one field.
Status write_setting_shop_field(DbConn& conn, std::string_view shop_id, std::string_view field, Json value);

}  // namespace mirel
