#pragma once
// The order of the running-debt chains (money debts per contact and side,
// goods debts per contact and product): entries ascend by (time, createdAt,
// id), all three compared as texts. The filters below say "strictly
// before/after a position" as one row-value comparison, which the index
// (shopId, contactId[, productId], time, createdAt, id) serves as a range.
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "store/records.hpp"

namespace mirel {

// (time, createdAt, id) < (time, created_at, id). The two times are read as
// time values (a value that is no time compares as NULL: nothing matches on
// that term); an id that is null leaves the third term unknown, so only the
// first two decide.
StoreFilter chain_before(std::string_view id_column, const Json& time, const Json& created_at, const Json& id);
// (time, createdAt, id) > (time, created_at, id), read the same way.
StoreFilter chain_after(std::string_view id_column, const Json& time, const Json& created_at, const Json& id);
// ORDER BY time, createdAt, id, all ascending or all descending.
std::vector<StoreOrder> chain_order(FieldName id_column, bool descending);

}  // namespace mirel
