#pragma once
// The records an order edit derives once every refusal has passed: the
// fields that follow from the changed ones, the search text, the row update,
// the payment cut-back, the new order record and the Update_Sell_Order
// payload. Pure: they read the edit's working values and touch no store.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/session.hpp"

namespace mirel {

// The working values of one edit, filled by update_sell_order in its steps
// and read by the writes that follow.
struct SellOrderEdit {
  Json body;                // the checked body, SellLines taken out
  std::vector<Json> lines;  // the new lines, in the client's order
  Json stored;              // the stored order detail (its Contact replaced when the customer changed)
  Json contact;             // the new customer's Contacts row
  Json shop;                // the session's Shops row
  std::string employeeId;   // the body's non-empty employeeId, else the session's owner
  Json products;            // productId -> row for the new lines
  Json oldStockProducts;    // productId -> row for the stock the old lines moved
  Json changes;             // the change record (its last build)
  Json stockChanges;        // the UpdateStockChange record; {} unless stored status 4 or 5
  Json refundData;          // the body's refundData, null when absent
  std::int64_t storedStatus = 0;
  std::int64_t storedKind = 0;
  std::string orderId;
  std::string contactId;
};

// The derived fields, in this order: time and changeStatusTime (a changed
// time), with the status stamp of a stored status 2, 4 (deliveringTime) or 5
// (receivedTime) in trackingTime; contactId and turnVisit (a changed
// customer); noQuantity and noProduct always.
Json build_update_extra_fields(const SellOrderEdit& edit);

// The search text of the edited order: codes and the new customer with its
// contact code; a sale adds the customer's extra phones, the note (the
// body's, else the stored one) and the line notes; a repair the device name.
std::string build_update_search_text(const SellOrderEdit& edit);

// The SellOrders row update: textSearch, the body's own entries the change
// record names (body order), the extra fields over them, metaInfo merged
// over the stored one. When the new netAmount is written and the stored
// moneyPay is above it (a total cut to 0 included), moneyPay becomes that
// netAmount and moneyFromCustomer is written back as stored.
Json build_order_update_record(const SellOrderEdit& edit, std::string search_text, const Json& extra_fields);

// One payment after a cut-back: the amount it keeps and the amount it had
// before the first cut.
struct PayCut {
  std::string orderPayId;
  double originAmount = 0;
  double amount = 0;
};

// The payments, in recorded order, filled up to the new total: each keeps
// its amount while the total lasts, the one that exhausts it keeps the rest,
// the later ones 0. originAmount keeps an earlier truthy value.
std::vector<PayCut> plan_payment_cut_back(std::span<const Json> pays, double new_total);

// The stored order with the update record over it, Contact the new customer
// with the projected debtFromBuyer (status 5 only: the unpaid remainder, or
// its change when the customer stays) and SellLines the new lines with their
// products.
Json build_new_order_record(const SellOrderEdit& edit, const Json& update_record);

// The Update_Sell_Order payload: changedData, newOrder, oldOrder,
// newCustomer, shop, mapOldProducts, mapNewProducts, time, employeeId,
// inventoryData, refundData, contextData.
Json build_update_event_payload(const SellOrderEdit& edit, const Session& session, const Json& new_order);

}  // namespace mirel
