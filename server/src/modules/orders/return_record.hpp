#pragma once
// Storing a return order that its caller has already checked and priced:
// the SellOrders row (kind -1, status 7), its lines, the refund payment and
// the sold order's return level, with what the kCreateReturnOrder
// listeners need. Runs on the caller's connection, under its lock and inside
// its transaction; raises nothing itself.
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

struct ReturnOrderDraft {
  Json context;             // the caller's context record, copied into the payload
  Json order;               // every column the caller wants stored
  std::vector<Json> lines;  // priced return lines
  std::string_view shopId;
  std::string_view employeeId;    // for lines without one of their own
  Json contact = Json::object();  // the Contacts row (or {}): phone, fullName, debts
  Json shop;
  Json products = Json::object();  // productId -> row, attached to the lines
  Json stockChanges = Json::object();
  double remaining = 0;  // quantity still returnable: the sold order's returnLevel 1 (> 0) or 2
};

struct StoredReturnOrder {
  // The stored row as read back, then SellLines and Contact (the contact with
  // the debt this return leaves; the Contacts table is not written).
  Json returnOrder;
  // Of kCreateReturnOrder: returnOrder, customer (the contact as given),
  // shop, mapProducts, inventoryData, contextData.
  Json payload;
};

// Stores the return: a truthy `time` of the order is kept, else now; a
// refund OrderPays row ("Return_Order", payType 2) when moneyPay is above 0
// and the return does not come from a recall (extraInfo.moneyFromRecall);
// the parent's returnLevel when parentId is given. Store errors only.
Result<StoredReturnOrder> create_return_order_record(DbConn& conn, ReturnOrderDraft draft);

}  // namespace mirel
