#pragma once
// Exact sums of the sale orders per shop, day of the order time, order
// status, order kind, customer and employee, kept by triggers in the
// writer's own transaction (store/kept_table.hpp), so that the sales per
// customer, per employee and per customer group over a year read a few rows
// per person and day instead of every order.
//
// "LocalKeptPersonOrderSums" holds one row per ("shopId", "time" (the day of
// the order's time: its first ten bytes), "statusOfOrder", "kindOfOrder",
// "contactId", "employeeId") over the orders whose shopId is set and whose
// time is a text. The key columns are named as SellOrders' own, so a
// report's conditions over the orders read the kept rows unchanged. Per
// row: "n" (orders), "odd" (orders with a value the kept sums cannot take),
// "maxCreatedAt" (the greatest text) and, per amount (kKeptOrderAmounts),
// the five parts of store/exact_sum.hpp. An order is odd when a kept amount
// is neither null nor carried, its status is no integer, its kind neither
// an integer nor null, its contactId, employeeId or createdAt neither a
// text nor null, or its orderId null. Every key is a column of the order,
// so no edit of another record moves a kept row: a customer's group is read
// from the contact book as it is when the report reads.
//
// The triggers add and take off; a row's maxCreatedAt, which cannot be
// taken off, is read again from the orders of its day when the order taken
// off held it (an update that puts the order back into its row, no older,
// reads nothing). A row left with no order is deleted. The table is built
// and filled as every kept table is (store/kept_table.hpp: sync_kept_table,
// KeptTableSql).
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/kept_order_sums.hpp"
#include "modules/report/sale_conditions.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {

inline constexpr std::string_view kKeptPersonSumsName = "LocalKeptPersonOrderSums";

// One person's orders: their signed exact sums and newest creation time.
struct PersonSales {
  KeptOrderSums sums;
  std::optional<std::string> max_created;
};
using PersonGroups = KeyedGroups<PersonSales>;

// Whom the orders are summed per: the order's contactId or its employeeId.
// The employees' count is COUNT("employeeId"), so an order of no employee
// counts in no total of orders.
enum class PersonOf { Customer, Employee };

// The range's orders per person by its day plan (store/kept_table.hpp): the
// kept rows of its days, the orders of each edge span added or taken off (a
// person whose orders all lay outside is no group). With `newest`, each
// group's and the total's greatest creation time as well; it does not
// subtract: a day taken whole less its orders outside stands only when no
// order taken off holds a group's (or the total's) greatest creation time,
// else its part inside is read from the orders. The caller has found every
// order keyed (narrow_person_sales). False (groups left partial)
// when the conditions are not those of the narrow index of the order time
// (narrow_order_indexes.hpp, which the edges read), the plan keeps no day,
// or a kept row or an order does not qualify; the caller then reads the
// orders. Under the caller's lock or snapshot; database errors unchanged.
Result<bool> read_kept_person_sales(DbConn& conn, const SaleConditions& conditions, PersonOf of, bool newest,
                                    PersonGroups& groups, PersonSales& total);

// Creates the table (filled from the orders) when it is missing or its
// definition changed, then its triggers; run by the schema sync after the
// model tables exist.
Status sync_kept_person_sums(DbConn& conn);

// Fills the declared, empty table from the orders: fill_kept_table
// (store/kept_table.hpp).
Status fill_kept_person_sums(DbConn& conn, bool in_code);

inline constexpr std::string_view kKeptPersonSumsObjects[] = {
    kKeptPersonSumsName, "LocalKeptPersonOrderSums_key", "LocalKeptPersonOrderSums_insert",
    "LocalKeptPersonOrderSums_delete", "LocalKeptPersonOrderSums_update"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kKeptPersonSums{"kept person sums", DerivedStage::AfterTables,
                                                  sync_kept_person_sums, kKeptPersonSumsObjects,
                                                  kKeptPersonSumsObjects};

}  // namespace mirel
