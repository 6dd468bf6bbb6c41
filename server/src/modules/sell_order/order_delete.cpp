/*
 * Removes an order's lines and then its row, after check_deletable has agreed. The order is read
 * once at the start, and that copy serves the checks and the event, since the row is gone by the
 * time the event is raised. A failure at any step returns before the event.
 */
#include "modules/sell_order/order_delete.hpp"

#include <array>

#include "modules/mod/event_bus.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_reads.hpp"
#include "modules/orders/order_records.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::array<FieldRule, 1> kDeleteOrderBody = {{{"orderId", FieldKind::Text, true, false}}};

// Money taken from debt calls for the offset check: a number above 0, a
// text reading above 0, or true.
bool takes_money_from_debt(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  // Without an extraInfo object there is nothing to read, which counts as no money taken.
  if (extra == nullptr || !extra->is_object()) return false;
  const Json* money = member_of(*extra, "moneyFromDebt");
  // Null, lists and objects are turned away here, so the number reading below sees only the three
  // kinds it is meant for.
  if (money == nullptr || !(money->is_number() || money->is_string() || money->is_boolean())) return false;
  return read_json_f64(*money) > 0;
}

Status check_deletable(DbConn& conn, const Session& session, const Json& order, const std::string& order_id) {
  // The first check that fails decides the message: a cancelled order with live retained change is
  // still refused here, before its status is looked at.
  if (has_live_retained_change(order)) {
    return fail(
        make_invalid_data_error("Đơn có tiền thừa giữ vào công nợ không được sửa hoặc xóa giao dịch riêng. Vui "
                                "lòng hủy đơn để xử lý toàn bộ khoản thu."));
  }
  // The offset check runs only for orders that took money from debt; the others skip it.
  if (takes_money_from_debt(order)) {
    if (auto free = ensure_order_debt_not_offset_elsewhere(conn, session.shopId, order_id); !free) return free;
  }
  std::int64_t status = integer_field(order, "statusOfOrder");
  if (status != kOrderRejected && status != kOrderCancelled) {
    return fail(make_invalid_data_error("Chỉ có thể xóa đơn đã ở trạng thái Đã hủy hoặc Đã từ chối"));
  }
  return {};
}

}  // namespace

const std::span<const FieldRule> kDeleteOrderRules = kDeleteOrderBody;

bool has_live_retained_change(const Json& order) {
  const Json* extra = member_of(order, "extraInfo");
  if (extra == nullptr || !extra->is_object()) return false;
  const Json* retained = member_of(*extra, "retainedChange");
  if (!is_json_truthy(retained)) return false;
  // An object without a status gives no value, which differs from "canceled", so its change still
  // counts as live.
  if (retained->is_object() && read_opt_string_field(*retained, "status") == "canceled") return false;
  return true;
}

Result<Json> delete_sell_order(DbConn& conn, const Session& session, const Json& body) {
  std::string order_id = read_string_field(body, "orderId");
  auto order = find_shop_order_or_fail(conn, session, order_id);
  if (!order) return order;
  if (auto ok = check_deletable(conn, session, *order, order_id); !ok) return fail(ok.error());
  if (auto lines = delete_order_lines(conn, order_id, session.shopId); !lines) return fail(lines.error());
  // The filter repeats the shop and status conditions, so a row in some other status is not
  // matched even by its id.
  auto removed = delete_rows(conn, "SellOrders",
                             {StoreFilter::Eq("orderId", order_id), StoreFilter::Eq("shopId", session.shopId),
                              StoreFilter::In("statusOfOrder", {kOrderRejected, kOrderCancelled})});
  if (!removed) return fail(removed.error());
  // The order is moved into the event, so it must not be used after this.
  emit_event(conn, session, kDeleteSellOrder,
             Json{{"order", std::move(*order)}, {"contextData", new_shop_record(session, Json::object())}});
  return Json::object();
}

}  // namespace mirel
