#pragma once
// The owner's views of stock vouchers: one voucher with its contact, lines
// (each with its product) and payments; and a page of the shop's vouchers,
// newest first. Queries are read before the database lock; the operations
// run under the caller's lock.
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kMovementListPageSize = 20;

// warehouseId present and not empty; else "validate".
Result<std::string> read_movement_detail_query(const QueryParams& query);

// {"warehouseOrder": the voucher with Contact, WareHouseLines (each with
// Product) and OrderPays}; NOT_EXIST_WAREHOUSE_ORDER when the shop has no
// such voucher.
Result<Json> movement_detail(DbConn& conn, const Session& session, const std::string& warehouse_id);

struct MovementListQuery {
  std::int64_t page = 1;
  bool count = true;
  std::optional<std::string> startTime = {};
  std::optional<std::string> endTime = {};
  std::int64_t type = 2;    // 2: every type
  std::int64_t action = 0;  // 0: every kind
  std::optional<std::string> textSearch = {};
};
// page (from 1), requireCount ("yes"/"no"), startTime, endTime, type,
// action, textSearch; any unreadable value "validate".
Result<MovementListQuery> read_movement_list_query(const QueryParams& query);

// {"records": one page of 20, by time then createdAt, newest first,
// "countTotal": the number of matching vouchers, or null for requireCount
// "no"}.
Result<Json> list_movements(DbConn& conn, const Session& session, const MovementListQuery& query);

}  // namespace mirel
