/*
 * Cancels a return in the store in four steps and hands back the event payload for the caller to
 * raise. The two orders tied to the return, its parent and its recall origin, are updated first,
 * while the return still stands; then the return's own row and its lines get the cancelled status.
 * A store error stops the run at that step, so undoing the earlier writes is left to the caller's
 * transaction. The money helper stands apart from that path and turns cash-book rows into
 * movements.
 */
#include "modules/sell_order/return_cancel_record.hpp"

#include <utility>

#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// 0 when the return being cancelled is the parent's only standing one, else 1.
Status update_parent_return_level(DbConn& conn, const Json& order) {
  const std::string parent_id = read_string_field(order, "parentId");
  if (parent_id.empty()) return {};
  // The rows counted here include the return being cancelled, so this must run before its status
  // changes: one row gives level 0, and two rows give 1 because another return remains.
  auto standing = select_return_orders_of_order(conn, parent_id, read_string_field(order, "shopId"), {"orderId"});
  if (!standing) return fail(standing.error());
  if (standing->empty()) return {};
  return update_sell_order_value(conn, parent_id, Json{{"returnLevel", standing->size() == 1 ? 0 : 1}});
}

// The order the goods were recalled from no longer names this return.
Status release_recall_origin(DbConn& conn, std::string_view shop_id, const Json& order) {
  const Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  const std::string refer_id = read_string_field(extra, "referId");
  if (refer_id.empty()) return {};
  auto origin = find_sell_order_by_id(conn, shop_id, refer_id);
  if (!origin) return fail(origin.error());
  if (!*origin) return {};
  // The whole extraInfo object is written back, so the edit starts from a copy of the stored one
  // and keeps its other keys.
  Json origin_extra = clone_object_or_empty(member_of(**origin, "extraInfo"));
  origin_extra.erase("returnOrderId");
  origin_extra.erase("recalls");
  return update_sell_order_value(conn, read_string_field(**origin, "orderId"), Json{{"extraInfo", origin_extra}});
}

}  // namespace

Result<Json> record_return_on_parent_order(DbConn& conn, ReturnCancelRecord record) {
  const std::string shop_id = read_string_field(record.shop, "shopId");
  const Json& order = record.returnOrder;
  const std::string order_id = read_string_field(order, "orderId");
  if (auto st = update_parent_return_level(conn, order); !st) return fail(st.error());
  if (auto st = release_recall_origin(conn, shop_id, order); !st) return fail(st.error());
  if (auto st = update_sell_order_value(conn, order_id, Json{{"statusOfOrder", kOrderReturnCancelled}}); !st)
    return fail(st.error());
  if (auto st = update_order_sell_lines(
          conn, order_id, Json{{"orderStatus", kOrderReturnCancelled}, {"changeStatusTime", record.time}});
      !st)
    return fail(st.error());
  // `order` refers into `record`, so these moves must come after the last read through it.
  return Json{{"time", std::move(record.time)},
              {"employeeId", std::move(record.employeeId)},
              {"returnOrder", std::move(record.returnOrder)},
              {"mapProducts", std::move(record.mapProducts)},
              {"inventoryData", std::move(record.inventoryData)},
              {"shop", std::move(record.shop)},
              {"customer", std::move(record.customer)},
              {"moneyPay", std::move(record.moneyPay)},
              {"typeOfMoneyId", std::move(record.typeOfMoneyId)},
              {"contextData", std::move(record.contextData)}};
}

std::vector<MoneySourceMovement> money_rows_to_amounts(const std::vector<Json>& rows) {
  std::vector<MoneySourceMovement> amounts;
  amounts.reserve(rows.size());
  for (const Json& row : rows)
    amounts.push_back(
        {.typeOfMoneyId = clone_field_value(row, "typeOfMoneyId"), .amount = number_field(row, "amount")});
  return amounts;
}

}  // namespace mirel
