#pragma once
// The tax-data gate: a shop keeps tax lines only while its SettingShops row
// holds a non-empty taxDataStatus ("processing" during the one-time build,
// "completed" after it, any other non-empty text too).
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"

namespace mirel {

// True when the shop's row exists and its taxDataStatus is truthy; false for
// a missing row, null or the empty text. Reads under the caller's lock and
// transaction; a database failure is the error.
Result<bool> is_tax_data_enabled(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
