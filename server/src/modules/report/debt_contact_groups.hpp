#pragma once
// The money-debt report per contact grouped in memory from a covering index
// of the pay-book entries, for long ranges.
//
// The grouped statements read the range's wide PayBooks rows twice (the
// page, then the totals); a year of a busy shop's debts outgrows a side
// reader's page cache, so each read decrypted its pages again. Here the
// entries of one type and range are read once from a partial index of the
// few columns the report needs (kDebtContactIndexName), summed exactly per
// contact (store/exact_sum.hpp: whenever the exact sum gives SQLite's SUM
// for certain, that is the statement's answer whatever order the entries
// were read in), and sorted as the statement sorts them: by the order term
// (ASC NULLS LAST or DESC NULLS FIRST), ties in the GROUP BY order (the
// contact ascending, null first) under ASC and in its reverse under DESC.
//
// The index is partial, on a condition written as no other statement
// states it, so that only the statement that names it reads it: as a plain
// index it would draw the entry lists' reads, whose row order must stay
// theirs.
//
// Under the caller's lock or snapshot; writes nothing; database errors
// unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

inline constexpr std::string_view kDebtContactIndexName =
    "PayBooks_debts_shopId_type_time_aliveStatus_contactId_amount_paid_remain_payBookId";
// The index's condition: every entry of a shop meets it.
inline constexpr std::string_view kDebtContactIndexCondition = R"(("shopId" IS NOT NULL) IS TRUE)";

// What the report asks: the shop's live entries of `type` whose time lies in
// [start, end], sorted by `sort_by` (lastTime, totalTransaction,
// totalAmount, totalPaid or totalRemain) in `ascending` order or not, page
// `page` (20 contacts a page).
struct DebtContactAsk {
  std::string shop_id;
  std::int64_t type = 2;
  std::string start, end;
  std::string sort_by;
  bool ascending = false;
  std::int64_t page = 0;
};

// The rows and (on page 0, else null) the totals of the grouped statements:
// rows {totalTransaction, totalAmount, totalPaid, totalRemain, lastTime,
// contactId}, totals {the five, totalGroupBy}. std::nullopt when an entry
// holds a value the statements would take by other rules (a contact or time
// that is no text, an amount that is no REAL), or a sum is not certain.
Result<std::optional<std::pair<std::vector<Json>, Json>>> debt_contact_groups(DbConn& conn,
                                                                              const DebtContactAsk& ask);

// Creates the index when it is missing; run by the schema sync.
Status sync_debt_contact_index(DbConn& conn);

inline constexpr std::string_view kDebtContactIndexObjects[] = {kDebtContactIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kDebtContactIndex{"debt contact index", DerivedStage::AfterTables,
                                                    sync_debt_contact_index, kDebtContactIndexObjects,
                                                    kDebtContactIndexObjects};

}  // namespace mirel
