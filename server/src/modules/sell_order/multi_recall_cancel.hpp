#pragma once
// The multi-recall state of a sell order (extraInfo.multiRecallInfo, keyed by
// product id) losing a product whose goods-debt recall was cancelled. Runs on
// the caller's connection, inside its transaction and under its lock (for the
// listener: inside the bus's savepoint).
#include <optional>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The goods-debt entry type of a recall item or event: a JSON number, or a
// text that reads as a finite decimal number once trimmed; none otherwise.
std::optional<double> read_recall_type(const Json& item);

// For an item whose debtGoods refers to a "Sell_Order" and whose type is 22
// (the contact handing goods back): removes the debtGoods' productId from
// the multiRecallInfo of that order of the item's shopId (the last entry
// takes the removed one's place) and writes extraInfo back, also when no
// entry had that key. Any other item, an order not found and a
// multiRecallInfo that is missing or no object write nothing. Only the order
// lookup and the write fail; their failure is returned.
Status remove_multi_recall_entry(DbConn& conn, const Json& item);

}  // namespace mirel
