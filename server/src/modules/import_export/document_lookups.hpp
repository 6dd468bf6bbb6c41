#pragma once
// Lookups of the records an import/export document refers to: its lines'
// products, its supplier and its newest debt entry. Each reads through the
// record store on the caller's locked connection and writes nothing.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// productId -> Products row (every column) of the shop's active products
// among the ids, in the store's order; ids that match none are absent, and
// the callers refuse them with "NOT_EXIST_PRODUCT".
Result<Json> load_line_products_map(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids);

// The active Contacts row (every column) of the shop with that contactId,
// or none: the supplier of a new or changed document.
Result<std::optional<Json>> find_active_contact_of_shop(DbConn& conn, std::string_view contact_id,
                                                        std::string_view shop_id);
// The same without the active condition: a supplier deleted since, for the
// handlers that undo an existing document.
Result<std::optional<Json>> find_contact_of_shop(DbConn& conn, std::string_view contact_id, std::string_view shop_id);

// The newest (createdAt descending) live debt entry of the document: the
// PayBooks row of the shop with referFromId = the order, type 1 or 2 and
// aliveStatus 1; none when there is none.
Result<std::optional<Json>> find_order_debt_pay_book(DbConn& conn, std::string_view order_id, std::string_view shop_id);

}  // namespace mirel
