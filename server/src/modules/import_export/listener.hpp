#pragma once
// Import/export listener: keeps the multi-recall data an import order
// carries in its extraInfo in step with the goods-debt recalls.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// kProcessMultiRecall of type 1 copies the payload's multiRecallInfo into
// the named import order's extraInfo; kCancelPayDebtGoodsMultiRecallData
// removes the cancelled product's entry (remove_import_multi_recall_entry).
// Payloads that name no order of the shop, or another kind, are ignored;
// every other event succeeds at once. Runs under the raising handler's
// database lock, inside the bus's savepoint; the only failures are store
// errors.
Status on_import_export_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload);

// One cancelled multi-recall entry {debtGoods, type, shopId}: for a
// goods-debt entry of type 11 referred to "Import_Order", removes the key of
// its productId from the order's extraInfo.multiRecallInfo (rewriting
// extraInfo whenever multiRecallInfo is truthy, also when nothing was
// removed). The shop is the entry's shopId when it is a text, else the
// session's.
Status remove_import_multi_recall_entry(DbConn& conn, const Session& session, const Json& entry);

}  // namespace mirel
