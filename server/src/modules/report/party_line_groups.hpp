#pragma once
// The lines of one party grouped in memory: the products one customer
// bought (productBoughtByCustomer, per variant) and the customers of one
// variant (customerBoughtProduct, per customer).
//
// The statements group the party's lines of the range; the customer's page
// then asks each row for its last price with a statement of its own, which
// walks the range's lines again per row (on a shop whose sales fall within
// days, every line of the shop for each row), and the variant's reads the
// range on the (shopId, time) index, every line of the range, not the
// variant's own. Here the party's lines are read once (a
// customer's on the covering (shopId, contactId, time, ...) index; a
// variant's on the (shopId, classifyId) index), put in the order
// of the (shopId, time) index (time, then rowid: the order the grouped
// statements sum them in), and each group keeps its sums, its
// distinct orders and its newest line.
//
// The answer is the statements' one to the last bit: every sum is SQLite's own,
// Kahan-Babuska-Neumaier summation of the REAL values (quantity x ratio
// rounded first) in that order; the last price is the priceReal of the
// variant's line of the greatest (time, createdAt), a null createdAt below
// any text, of equal ones the greatest rowid (the first a backward walk of
// the time index meets, as the price statement's LIMIT 1 keeps it), none for the lines
// without a variant. It holds for REAL
// or null quantities, amounts and profits, INTEGER, REAL or null ratios,
// and text or null variants, orders and creation times; any other value
// gives std::nullopt and the caller runs the statements.
//
// Runs under the caller's database lock, without a transaction; writes
// nothing; database errors unchanged.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/report/purchase_reports.hpp"
#include "modules/report/query_kit.hpp"
#include "store/db.hpp"

namespace mirel {

enum class PartyKind {
  // `where`: the shop, the customer, the range, status 5 and perhaps a list
  // of variants. Rows {totalQuantity, totalNetAmount, lastBuyTime, noTurn,
  // classifyId, lastPriceReal}, sorted by the term, then by classifyId (null
  // last), 20 a page.
  Customer,
  // `where`: the shop, the variant, the range and status 5. Rows
  // {totalQuantity, totalNetAmount, lastBuyTime, noTurn, contactId}, sorted
  // by the term, equal ones in the GROUP BY order (null first, then the
  // ids' bytes), `page_size` a page.
  Variant,
};

// The page of `query` over the lines of SellLines t matching `where` (the
// conditions of `kind`, in that order), sorted by the query's term
// ("totalMoneyProfit" by the lines' summed profit); std::nullopt when a
// line or the term does not qualify (above).
Result<std::optional<std::vector<Json>>> group_party_lines_in_memory(DbConn& conn, const WhereBuilder& where,
                                                                     const PartyPurchaseQuery& query, PartyKind kind,
                                                                     std::int64_t page_size);

}  // namespace mirel
