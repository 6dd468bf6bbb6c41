#pragma once
// The two ways goods come back, each turning a checked return body into a
// priced draft: a return of a sold order (its lines must be the order's,
// within what is left of each) and a free return (any active products of
// the shop, for a named customer). Nothing is written but the shop's
// return-code counter; runs under the caller's lock and transaction.
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

struct ReturnDraft {
  Json body;                       // becomes the SellOrders row
  std::vector<Json> lines;         // the return lines, priced in place
  Json shop;                       // the Shops row
  Json contact = Json::object();   // the contact of the return (before it)
  Json products = Json::object();  // productId text -> product row
  double remaining = 0;            // what the returned sold lines have left after this return
  bool ofRental = false;           // the parent is a rental (kindOfOrder 3)
};

// The body's parentId as text ("" when missing, null or not a scalar).
std::string return_parent_id(const Json& body);

// The return of the sold order `parentId`. Refuses, in this order:
// NOT_EXIST_ORDER, INVALID_STATUS_SELL_ORDER, INVALID_DATA (an order kept
// only as imported history; an unfinished kept excess), TIME_RETURN_INVALID
// (at or before the order's delivery), NOT_EXIST_CUSTOMER, INVALID_DATA (a
// line that is not the order's, or more than is left of its sold line; lines
// naming the same sold line share what is left), NOT_EXIST_PRODUCT. Takes
// the sold order's customer, employee and line costs, and whether it is a
// rental; the code is "HT<n>-"
// and the order's code for the n-th live return up to 10, then "HT-" and six
// letters.
Status prepare_sold_order_return(DbConn& conn, const Session& session, const std::string& parent_id,
                                 ReturnDraft& draft);

// A return without a sold order: NOT_EXIST_CUSTOMER for a body without an
// active contact of the shop, NOT_EXIST_PRODUCT for a line whose product is
// gone. Costs come from the products; the code is "HT-" and six letters.
Status prepare_free_return(DbConn& conn, const Session& session, ReturnDraft& draft);

}  // namespace mirel
