#pragma once
// The products the shop deleted that still matter in a quarter (closing stock
// of the previous quarter, or tax lines in it), and their links to live
// products: a linked product's tax lines of the quarter count under the live
// product's tax identity.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/accounting/tax_costs.hpp"
#include "store/db.hpp"

namespace mirel {

// Adds the quarter's dead products to TaxDeadProducts (a listed one keeps
// its row).
Status collect_dead_products(DbConn& conn, std::string_view shop_id, std::string_view tax_time_key);

// GET deadProducts: collects again, in its own transaction, when no
// collection is stored for the quarter or a deletion came after it; then
// {products}.
Result<Json> list_dead_products(DbConn& conn, const Session& session, const QueryParams& query);
// PUT linkDealProduct and DELETE removeLinkProduct, each in the caller's
// transaction.
Result<Json> link_dead_product(DbConn& conn, const Session& session, const TaxQueryBody& input);
Result<Json> unlink_dead_product(DbConn& conn, const Session& session, const TaxQueryBody& input);

}  // namespace mirel
