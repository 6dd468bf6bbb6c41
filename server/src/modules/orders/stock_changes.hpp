#pragma once
// The stock moves of an order's lines, handed to the warehouse and product
// listeners as the payload's `inventoryData`: one entry per base-unit
// product, keyed by its classify key (format_js_text of classifyId), with
// quantities in base units and costs of one base unit. Every value is
// written by make_json_number: NaN and infinities become null. Stocks and
// quantities are multiplied and added on their decimals (quantity_times,
// quantity_sum and quantity_left of text/values.hpp), so goods that go out
// and come back in parts leave the stock exactly as it was.
//
// Entry fields: changeQuantity (negative when goods leave), changeMoney (the
// cost that moves, same sign), noInventoryAfter, priceCostAfter (the average
// cost after the move), priceCostWareHouse (the cost at which the goods
// move), previousPriceCost.
#include <span>

#include "base/json.hpp"

namespace mirel {

// Goods coming back into stock (goods handed back at the end of a hire or a cancellation, a return):
// per base-unit product P with base quantity m and cost c of the lines,
// noInventoryAfter = ratio x stock + m, priceCostAfter the weighted average
// (stock x cost + c) / after when after > 0 (else P's cost), and
// priceCostWareHouse c / m (P's cost x ratio when m is 0). A classify no
// line touches gets null quantities and P's own cost.
Json build_stock_in_changes(std::span<const Json> lines, const Json& base_products);

// Goods handed out: changeQuantity and changeMoney the lines' base quantity
// and cost negated, noInventoryAfter = stock x ratio - quantity, and the
// three costs P's cost per base unit (the cost does not change).
Json build_stock_out_changes(std::span<const Json> lines, const Json& base_products);

// An earlier return undone: the goods leave stock again and their cost is
// taken back out of the stock value, never below 0. Stock left at -0.5 or
// below keeps the product's own cost.
Json build_return_reversal_stock_changes(const Json& lines, const Json& base_products);

// One entry for a product whose cost does not move (recalled or cleaned-up
// hired goods), with the caller's figures; the three costs are the
// product's cost per base unit.
Json make_stock_change_entry(const Json& product, double no_inventory_after, double change_quantity,
                             double change_money);

}  // namespace mirel
