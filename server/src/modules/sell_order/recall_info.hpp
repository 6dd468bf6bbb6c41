#pragma once
// The goods a customer owes back for the products an order sells (a
// product's recallId): written into the body's extraInfo.needRecallInfo.
#include <span>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Rebuilds extraInfo.needRecallInfo from the lines and their product map,
// loading the shop's active recall products; removes the key when nothing is
// owed. On a load error the body is left as it was.
Status build_need_recall_info(DbConn& conn, Json& body, std::span<const Json> lines, const Json& products,
                              std::string_view shop_id);

}  // namespace mirel
