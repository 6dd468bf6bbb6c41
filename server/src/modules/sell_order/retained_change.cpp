/*
 * Guards, reads and updates the kept-excess record that an order carries inside extraInfo. Readers
 * get a copy, so a change lasts when it goes through save_retained_change, which updates the
 * SellOrders row first and the order object after it. The record's status links the steps: the
 * guard stops an order while a booking or its cancellation is under way.
 */
#include "modules/sell_order/retained_change.hpp"

#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

Status ensure_no_pending_retained_change(const Json& order) {
  const Json* extra = get_object_field(order, "extraInfo");
  if (extra == nullptr) return {};
  const Json* retained = member_of(*extra, "retainedChange");
  if (!is_json_truthy(retained)) return {};
  if (retained->is_object()) {
    const std::optional<std::string> status = read_opt_string_field(*retained, "status");
    if (status == "complete" || status == "canceled") return {};
  }
  return fail(
      make_invalid_data_error("Khoản thu giữ tiền thừa đang ghi dở. Vui lòng đối soát giao dịch trước khi thao tác "
                              "tiếp; không tạo lại khoản thu."));
}

Json read_retained_change(const Json& order) {
  const Json* extra = get_object_field(order, "extraInfo");
  const Json* record = extra == nullptr ? nullptr : get_object_field(*extra, "retainedChange");
  return record == nullptr ? Json::object() : *record;
}

Status save_retained_change(DbConn& conn, Json& order, const Json& patch) {
  const Json* extra = member_of(order, "extraInfo");
  // The stored member is the base whatever it holds; merge_object_fields
  // starts afresh from anything that is no object.
  const Json* base = extra != nullptr && extra->is_object() ? member_of(*extra, "retainedChange") : nullptr;
  Json record = merge_object_fields(base, patch);
  // The update replaces the whole extraInfo value, so its other members are merged in here;
  // storing the record alone would drop them.
  Json new_extra = merge_object_fields(extra, Json{{"retainedChange", std::move(record)}});
  auto updated = update_rows(conn, "SellOrders", Json{{"extraInfo", new_extra}},
                             {StoreFilter::Eq("shopId", read_string_field(order, "shopId")),
                              StoreFilter::Eq("orderId", read_string_field(order, "orderId"))});
  if (!updated) return fail(updated.error());
  // Set after the update has succeeded, so a failed write leaves the order object as it was.
  order["extraInfo"] = std::move(new_extra);
  return {};
}

}  // namespace mirel
