#pragma once
// The moves of the order status service, one function each; private to
// order_status_service.cpp and status_goods_moves.cpp.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "modules/sell_order/order_status_service.hpp"
#include "store/db.hpp"

namespace mirel::status_moves {

// What a move reads and what it hands to the payload.
struct Move {
  DbConn& conn;
  Json& order;
  const StatusChangeRequest& request;
  std::string orderId;
  std::string shopId;
  Json shop;
  Json contact;   // the contact row, or null
  Json metaInfo;  // the order's metaInfo with the target's statusActors entry
  std::vector<Json> lines;
  Json products = Json::object();
  Json inventory = Json::object();
  double rewardPoint = 0;
  Json orderPay = nullptr;
};

// Start delivery; a shortage ends it before anything is written.
Result<std::optional<StockShortage>> start_delivery(Move& move);
Status complete(Move& move);
Status cancel_after_goods_left(Move& move);

// Writes the changes to the order's row, then `line_changes` to all its lines.
Status write_order_and_lines(Move& move, const Json& changes, const Json& line_changes);

}  // namespace mirel::status_moves
