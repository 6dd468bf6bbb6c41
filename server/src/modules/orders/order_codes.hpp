#pragma once
// The counter-based codes users see on orders (HD0012, SC-05240011, ...).
// Running numbers restart each day, month or year of the shop's local time
// (or never) and live in `orderCounters` of the shop's SettingShops row.
#include <cstdint>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The next code of the kind (1 sale, 2 repair, 3 hire, -1 return) for the
// shop row, advancing its counter; null for any other kind (nothing read or
// written). A new period or a changed orderCodeType recounts the shop's
// orders of each kind written since the period start. Runs in the caller's
// transaction.
Result<Json> generate_order_code(DbConn& conn, const Json& shop, std::int64_t kind_of_order);

}  // namespace mirel
