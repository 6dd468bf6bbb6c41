#pragma once
// A new sale or repair on its way from the checked create body to the
// stored order: the steps that read the customer, shop and products, prove
// the offers and amounts, and derive kind, status, codes, costs, points and
// stock moves. Each step works on the draft in place and refuses with the
// code of its rule; nothing is written but the shop's order-code counter.
// Runs under the caller's lock and transaction.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/orders/detail.hpp"
#include "store/db.hpp"

namespace mirel {

struct SaleDraft {
  Json body;                       // becomes the SellOrders row
  Json lines;                      // JSON list of the line objects
  Json contact = nullptr;          // the customer's Contacts row
  Json shop = nullptr;             // the Shops row
  Json products = Json::object();  // productId text -> product row of the lines
  Json stockChanges = Json::object();
  std::string employeeId = {};  // the order's employee

  std::vector<Json>& line_list() { return lines.get_ref<Json::array_t&>(); }
};

// enableDelivery is true or "true" (the body rules allow both forms; the
// text "false" asks for no delivery).
bool delivery_requested(const Json& body);

// The customer (an active contact of the shop, else NOT_EXIST_CUSTOMER) and
// the shop row (not auth when missing).
Status load_sale_parties(DbConn& conn, const Session& session, SaleDraft& draft);

// extraInfo without the keys only the server writes, kind and meta info from
// the first line, e-invoice status, employee, orderType (2 for a delivery
// when absent or falsy, else 1), shopId and createdById.
void set_sale_basics(const Session& session, SaleDraft& draft);

// The product map (NOT_EXIST_PRODUCT for a line whose product is gone), the
// campaigns, the point redemption and the amounts, in that order.
Status check_sale_offers_and_amounts(DbConn& conn, const Session& session, SaleDraft& draft);

// A repair's cost from its note, or the goods summary and the goods owed
// back; TREATMENT_ONLY_ACCEPT_AT_SHOP for a treatment not sold at the
// counter; then line costs, money spread over the lines, profit and the
// lines' product data (NOT_EXIST_PRODUCT).
Status derive_sale_costs(DbConn& conn, const Session& session, SaleDraft& draft);

// Status from orderType (1 -> 5, 2 -> 4, 3 -> 2, else 0; true when the goods
// leave stock now), order id, random and counter codes, status actor,
// reward points and line employees. A counter store error is the answer.
Result<bool> assign_sale_status_and_codes(DbConn& conn, const Session& session, SaleDraft& draft,
                                          const std::string& order_id);

// The stock moves of the lines by classify, checked against the stock
// limits; the shortage when goods are missing.
std::optional<StockShortage> derive_sale_stock_changes(SaleDraft& draft);

}  // namespace mirel
