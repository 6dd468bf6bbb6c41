#pragma once
// The shop's own record: the one Shops row (and its SettingShops companion).
// Every reader of the row goes through find_shop_row (or one of its two
// wrappers, which differ only in the answer for a missing row), and every
// change of one of the row's lists is a read-modify-write through
// edit_shop_list. All of them run under the caller's database lock and in
// the caller's transaction. Inside a transaction the record store reads the
// row once and hands every later reader the columns it asks for, so callers
// read it where they need it rather than passing it along
// (store/row_cache.hpp).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"
#include "text/json_fields.hpp"

namespace mirel {

inline constexpr std::string_view kShopsTable = "Shops";
inline constexpr std::string_view kSettingShopsTable = "SettingShops";

// Most elements one request may store in a list of the row (desks, lists of
// ids): far above any shop's real use, low enough that no single request
// holds the database lock for long.
inline constexpr std::size_t kMaxShopListEntries = 1000;
// Most list elements and object members, all depths together
// (json_entries_at_most), of one value a request may store in the row: a
// settings object, the desk list, a campaign entry.
inline constexpr std::size_t kMaxShopValueEntries = 10000;

// The columns to read of the row; none reads every field.
using ShopColumns = std::optional<std::vector<FieldName>>;

// The Shops row of the id with the given columns, or none when there is no
// such row; a database failure is the error.
Result<std::optional<Json>> find_shop_row(DbConn& conn, std::string_view shop_id, ShopColumns columns = std::nullopt);
// find_shop_row; a missing row is NOT_EXIST_SHOP (code alone).
Result<Json> get_shop_or_not_exist(DbConn& conn, std::string_view shop_id, ShopColumns columns = std::nullopt);
// find_shop_row; a missing row is the not-auth error.
Result<Json> find_shop_or_not_auth(DbConn& conn, std::string_view shop_id, ShopColumns columns = std::nullopt);

// Writes the changed columns of the Shops row of `shop_id` (one UPDATE
// through the record store): keys that are not columns are ignored, and so
// are shopId and createdAt; updatedAt is stamped unless given; JSON and list
// columns are replaced whole. An id without a row changes nothing and is no
// error.
Status update_shop_row(DbConn& conn, std::string_view shop_id, const Json& changes);

// Adds each signed amount to its number column of the Shops row of
// `shop_id` (null counts as 0; one UPDATE): the shop's debt counters that
// order payments move. An id without a row changes nothing and is no error;
// a database failure is the error.
Status update_shop_fields(DbConn& conn, std::string_view shop_id,
                          const std::vector<std::pair<std::string, double>>& amounts);

// One change of a list of the row: gets a copy of the list and changes it in
// place, or refuses with an error.
using ShopListEdit = std::function<Status(Json& list)>;
// The read-modify-write of the list column `key` (a list field of Shops,
// named by the code): reads that column only (NOT_EXIST_SHOP when the shop
// has no row), hands `edit` a copy of the list (an empty list when the row
// holds none), and when the edit succeeds writes the list back whole with
// update_shop_row. Gives the list as written; an edit's error is given back
// as it is, with nothing written.
Result<Json> edit_shop_list(DbConn& conn, std::string_view shop_id, std::string_view key, const ShopListEdit& edit);

}  // namespace mirel
