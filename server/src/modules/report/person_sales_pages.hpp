#pragma once
// The sales per customer or employee (the page and, on page 0, the totals
// query_order_person_rows gives for t."contactId" or t."employeeId") from
// the kept sums per person and day (kept_person_sums.hpp) where they answer,
// else from one read of the narrow index of the order time
// (narrow_order_indexes.hpp),
// summed exactly per person (store/exact_sum.hpp), so that the answer does
// not hang on the order the index gives the orders in: each sum is
// SQLite's SUM over the person's orders, in any order, for certain.
//
// std::nullopt (the caller takes the in-memory pass in the statements'
// order, order_groups.hpp, then the statements) when the conditions name
// more than the shop, the statuses, the order kinds and a range of the
// order time, an order lacks its orderId, a value is not one the exact
// sums take (a person that is no text or null, a kind neither an integer
// nor null, an amount not carried, a creation time that is no text or
// null), a sum is not certain, or the order term is neither the count nor
// a sum. Under the caller's lock or snapshot, without a transaction;
// database errors unchanged.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/sale_statements.hpp"
#include "store/db.hpp"

namespace mirel {

// `key` is "contactId" or "employeeId".
Result<std::optional<ReportPage>> person_sales_page(DbConn& conn, const SaleQuery& query, std::string_view key);

}  // namespace mirel
