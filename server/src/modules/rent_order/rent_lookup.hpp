#pragma once
// The rental a rent route acts on. Every rent route that changes an order
// loads it here, so a sale, repair or return can never be paid, confirmed,
// deleted or handed money back through them.
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// A route's order id from the path and its body, already cut down to the
// keys of the route's rule table and checked against it.
struct RentOrderRequest {
  std::string orderId;
  Json body = Json::object();
};

// The shop's SellOrders row of the id (every column) when it is a rental
// (kindOfOrder 3); NOT_EXIST_ORDER when the shop has no such order or it is
// of another kind. Store errors come back unchanged.
Result<Json> find_rent_order(DbConn& conn, std::string_view shop_id, std::string_view order_id);

// The same order read whole (load_order_detail, full form: with Contact,
// SellLines and OrderPays, extraInfo completed as that form shows it).
Result<Json> load_rent_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id);

// GET /rentOrder/{orderId}: {order: the full order detail} of any kind of
// order of the shop (other order screens read through it too);
// NOT_EXIST_ORDER when the shop has none of that id.
Result<Json> rent_order_detail(DbConn& conn, const Session& session, const std::string& order_id);

// Succeeds when the order's statusOfOrder (cut to a whole number) is the
// one given, else NEW_STATUS_NOT_VALID.
Status require_rent_status(const Json& order, int status);

}  // namespace mirel
