#pragma once
// The narrow indexes the long reports of a range read the orders on: the
// shop report and its charts over the order status's clock, and the sales
// per customer, per employee and per customer group and the order page's
// keys over the order time. Each holds the key of its
// clock and only the columns its pass reads: the covering indexes of the
// clocks (models.json) hold most of an order's columns, and a side reader
// decrypts the pages a pass reads again after every sale (a commit empties
// its cache), so the fewer pages the fewer decrypted (docs/modules/report.md
// gives their sizes).
//
// Neither holds the orderId, the widest column the passes would read only
// to count the orders (COUNT("orderId")): a pass counts every order, and
// runs only while no order of the shop's table lacks its orderId
// (orders_all_keyed: one seek on the orderId key), else the caller's
// former road answers.
//
// Partial, on a condition written as no other statement states it (a term
// wrapped in IS TRUE, true of every order of a shop), so that only a pass
// that names its index and states the condition reads it: as plain indexes
// they would cover, and so draw, other reads of those clocks whose row
// order must stay theirs. The passes' answers do not hang on the order
// they meet the orders in (their sums are exact).
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "modules/report/sale_conditions.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// The orders by (shopId, changeStatusTime): status, kind, visit count,
// customer, netAmount, moneyPay and the order time (the charts' buckets).
inline constexpr std::string_view kShopReportIndexName = "SellOrders_shopReport_shopId_changeStatusTime";
// The orders by (shopId, time): status, kind, customer, employee, the
// product count, the four amounts and the creation time.
inline constexpr std::string_view kPersonSalesIndexName = "SellOrders_personSales_shopId_time";
// Both indexes' condition, over the orders under the alias t.
inline constexpr std::string_view kNarrowOrderIndexCondition = R"((t."shopId" IS NOT NULL) IS TRUE)";

// Whether a read of the orders of `conditions` may name the persons'
// index: the conditions name only the shop, some order statuses, the
// kinds and a range of the order time (what the index holds). An empty
// status list is a constant false term, with which SQLite finds no plan
// on a named partial index.
bool person_index_reads(const SaleConditions& conditions);
// The same, for a pass that counts its rows as orders: and every order has
// its orderId.
Result<bool> narrow_person_sales(DbConn& conn, const SaleConditions& conditions);

// " FROM ... WHERE ..." of a pass over the orders under t on `index` (one
// of the two), from the conditions' " WHERE ...": the index named and its
// condition stated.
std::string narrow_orders_from(std::string_view index, const std::string& where_sql);

// Whether every order of the table has its orderId (so that a pass may
// count its rows as COUNT("orderId") counts them). Under the caller's lock
// or snapshot.
Result<bool> orders_all_keyed(DbConn& conn);

// Creates the indexes that are missing; run by the schema sync.
Status sync_narrow_order_indexes(DbConn& conn);

inline constexpr std::string_view kNarrowOrderIndexObjects[] = {kShopReportIndexName, kPersonSalesIndexName};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kNarrowOrderIndexes{"narrow order indexes", DerivedStage::AfterTables,
                                                      sync_narrow_order_indexes, kNarrowOrderIndexObjects,
                                                      kNarrowOrderIndexObjects};

}  // namespace mirel
