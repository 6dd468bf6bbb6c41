#pragma once
// Writing a new sale or repair: the SellOrders row with its derived figures,
// its lines, its first payment, and the payload of kCreateSellOrder.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/orders/order_search_text.hpp"
#include "store/db.hpp"

namespace mirel {

// Everything the insert takes over. The order and lines are the checked and
// prepared body; shop, products and stock changes go into the payload as
// they are.
struct NewSellOrder {
  Json context;  // contextData of the event (new_shop_record of the flags)
  Json time;     // the order time, as the body gave it
  Json order;
  std::vector<Json> lines;
  std::string_view shopId;
  std::string_view employeeId;
  const Json& contact;  // the customer's Contacts row
  Json shop;            // the Shops row
  Json products;        // productId text -> product row of the lines
  Json stockChanges;    // StockChange by classify key; {} when no stock moves
};

// The figures a new sale takes from its lines, its contact and its time,
// written into `order`: noQuantity (the lines' quantities summed), noProduct
// (its distinct products), turnVisit (the contact's numberOfVisit + 1),
// changeStatusTime, the status stamps of `status` (trackingTime's entry;
// receivedTime for a completed, deliveringTime for a delivering order),
// textSearch (the codes, the contact's parts `search_parts` names, then a
// repair's device name or the order's and lines' notes) and typeOfMoneyIds
// (the payment's money type when moneyPay is above 0). insert_sell_order
// derives every new sale so, and record_past_sale (past_sale.hpp) every past
// one. Reads no store.
void derive_order_figures(Json& order, std::span<const Json> lines, const Json& contact, const Json& time,
                          std::int64_t status, std::int64_t kind, OrderSearchParts search_parts = {});

// Inserts the lines, the order and (when moneyPay is above 0) its first
// OrderPays row, after deriving noQuantity, noProduct, turnVisit,
// changeStatusTime, the status times and trackingTime, textSearch and
// typeOfMoneyIds. Gives the event payload, keys in this order: order (the
// stored row with SellLines, each with its Product, and Contact: the
// customer with debtFromBuyer raised by the unpaid part of a completed
// order, shown only), customer (as passed), shop, mapProducts, inventoryData,
// contextData. Checks nothing; stops at the first store error, leaving the
// rows before it to the caller's rollback. Runs under the caller's lock and
// transaction.
Result<Json> insert_sell_order(DbConn& conn, NewSellOrder input);

}  // namespace mirel
