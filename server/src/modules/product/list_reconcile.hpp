#pragma once
// Bringing a loaded grouped product list up to date: the current order of
// its first entries with the totals, and the full rows of chosen entries.
// The server keeps nothing between calls and computes no differences; both
// operations only read, under the caller's lock.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/product/list_sort_plan.hpp"
#include "store/db.hpp"

namespace mirel {

// Identities and totals are capped per call.
inline constexpr std::int64_t kMaxReconcileLoadedCount = 10000;
inline constexpr std::size_t kMaxReconcileIdentities = 500;

struct ReconcileListInput {
  std::int64_t loaded_count = 0;
  ProductListRequest request;
};
struct ReconcileItemsInput {
  std::vector<std::string> identities;  // distinct, first occurrence order
  ProductListRequest request;
};

// The body of POST /product/reconcileListProductV32: `loadedCount` a JSON
// number (no text) that is whole and from 0 to 10000, then the list request
// (read_reconcile_list_request). Anything else is "validate".
Result<ReconcileListInput> read_reconcile_list_input(Json& body);
// The body of POST /product/reconcileListProductV32/items: `identities` a
// list of 1 to 500 texts (empty texts too), de-duplicated, then the list
// request. Anything else is "validate".
Result<ReconcileItemsInput> read_reconcile_items_input(Json& body);

// {orderedIdentities: the group ids (grouped view) or product ids of the
// list's first `loadedCount` entries in list order, totalGroups,
// totalIndividuals, totalMatched: the count of the view}. No product row is
// loaded.
Result<Json> serve_reconcile_product_list(DbConn& conn, const Session& session, const ReconcileListInput& input);
// {products: the full rows (as the list route gives them) of the entries
// among the identities, in the list's own order}; identities no longer in
// the list are simply absent; no totals.
Result<Json> serve_reconcile_product_items(DbConn& conn, const Session& session, const ReconcileItemsInput& input);

}  // namespace mirel
