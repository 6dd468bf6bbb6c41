#pragma once
// A partial covering index over the side storage ("Attrs",
// store/side_storage.hpp) for the few leaves of one field that a list sums
// over many orders: it holds only those leaves with their kind and value, so
// a statement finds an order's leaves by one probe of a small index instead
// of walking all of the order's leaves in the table. Unlike the declared
// leaf indexes (store/leaf_indexes.hpp, one path on ("id", "value")) it
// covers several paths. SQLite reads a partial index only for a statement
// whose terms are those of the index's declaration, written alike, so the
// index comes with the terms to write.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/record_query.hpp"

namespace mirel {

// The terms, over the Attrs row named "a", of the deposit amounts of a
// rental's extraInfo (depositHoldDate, depositWarrant, needReturnMoney and
// cashback): the rent list's first page sums them over the listed rentals,
// through the index "Attrs_rent_deposits" on (id, path, kind, value, ...).
inline constexpr std::string_view kRentDepositLeafTerms =
    "a.\"tbl\" = 'SellOrders' AND a.\"col\" = 'extraInfo' AND a.\"path\" IN ('depositHoldDate', 'depositWarrant', "
    "'needReturnMoney', 'cashback')";

// Creates the index when it is missing; run by the schema sync after the
// Attrs table exists, inside or outside a transaction.
Status sync_deposit_leaf_index(DbConn& conn);

inline constexpr std::string_view kDepositLeafObjects[] = {"Attrs_rent_deposits"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kDepositLeafIndex{"rental deposit leaf index", DerivedStage::WithTables,
                                                    sync_deposit_leaf_index, kDepositLeafObjects, kDepositLeafObjects};

// The rentals' side of the same sums: a partial covering index on
// "SellOrders" ("shopId", "statusOfOrder", "returnLevel", "extraInfo_n",
// "orderId", "kindOfOrder") over the rentals alone, so that the listed rentals whose
// deposits are summed are read from it without their rows. Its term, which
// the statement writes literally beside its bound conditions:
inline constexpr std::string_view kRentalRowTerm = "\"kindOfOrder\" = 3";

// Puts kRentalRowTerm in place of the conditions' bound term on the
// rentals' kind ("kindOfOrder" = 3), or adds it when there is none. A bound
// term on the kind costs every run a new preparation: SQLite weighs it
// against the partial indexes over the rentals and marks the statement to
// be prepared again at each new binding of it.
void write_rental_term_literally(std::vector<StoreFilter>& conditions);
inline constexpr std::string_view kRentalDepositRowIndexName = "SellOrders_rent_deposits";

// Creates the index when it is missing (the schema sync, after the tables).
Status sync_rental_deposit_row_index(DbConn& conn);

inline constexpr std::string_view kRentalDepositRowObjects[] = {kRentalDepositRowIndexName};

inline constexpr DerivedStructure kRentalDepositRowIndex{"rental deposit row index", DerivedStage::AfterTables,
                                                         sync_rental_deposit_row_index, kRentalDepositRowObjects,
                                                         kRentalDepositRowObjects};

// The rent list's page in its default order (creation time, then the row
// id, the latest first): a partial index on "SellOrders" ("shopId", "time")
// over the rentals alone, whose entries of one time stand in row id order,
// so the page reads its twenty rows in the whole order without a sort. The
// statement writes kRentalRowTerm literally and the row id plainly (not
// "+rowid") for it.
inline constexpr std::string_view kRentalTimeIndexName = "SellOrders_rent_time";

// Creates the index when it is missing (the schema sync, after the tables).
Status sync_rental_time_index(DbConn& conn);

inline constexpr std::string_view kRentalTimeObjects[] = {kRentalTimeIndexName};

inline constexpr DerivedStructure kRentalTimeIndex{"rental time index", DerivedStage::AfterTables,
                                                   sync_rental_time_index, kRentalTimeObjects, kRentalTimeObjects};

}  // namespace mirel
