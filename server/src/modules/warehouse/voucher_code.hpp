#pragma once
// The running codes of stock documents: a prefix and a number per shop.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"
#include "store/running_code.hpp"

namespace mirel {

inline constexpr std::string_view kGoodsInCodePrefix = "NK";
inline constexpr std::string_view kGoodsOutCodePrefix = "XK";

// The code of a new stock voucher of the shop: "NK" for goods in, "XK" for
// goods out, none for any other type (nothing is read for those).
Result<std::optional<std::string>> voucher_code_for(DbConn& conn, const std::string& shop_id, std::int64_t type);

}  // namespace mirel
