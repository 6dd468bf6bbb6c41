// The order behind a debt that a counter offset uses: found through the
// debt's referFromId (an import order for "Import_Order", else a sale or a
// return) and charged or refunded the amount the offset took from the debt.
#include <optional>
#include <string>

#include "modules/orders/store.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/orders/order_pays.hpp"

namespace mirel {

namespace {

constexpr const char* kSourceOrderMissing = "Không tìm thấy đơn nguồn của khoản nợ cấn trừ.";

// A credit entry written for an order's kept excess carries the order's id
// but no referFromId. While that booking is unfinished, the entry must not be
// offset: its amounts are still being written.
Status ensure_kept_excess_entry_settled(DbConn& conn, const Json& debt) {
  if (!truthy_field(debt, "orderId") || truthy_field(debt, "referFromId")) return {};
  auto order = find_sell_order_by_id(conn, read_string_field(debt, "shopId"), read_string_field(debt, "orderId"));
  if (!order) return fail(order.error());
  if (!*order) return {};
  const Json* extra = member_of(**order, "extraInfo");
  const Json* record = extra != nullptr && extra->is_object() ? member_of(*extra, "retainedChange") : nullptr;
  if (record == nullptr || !record->is_object()) return {};
  const Json* kept_id = member_of(*record, "payBookId");
  const Json* debt_id = member_of(debt, "payBookId");
  if (kept_id == nullptr || debt_id == nullptr || *kept_id != *debt_id) return {};
  return ensure_no_pending_retained_change(**order);
}

}  // namespace

std::string_view source_order_table(const Json& debt) {
  const Json* name = member_of(debt, "referFromName");
  return name != nullptr && name->is_string() && name->get_ref<const std::string&>() == kReferImportOrder ? "ImportOrders"
                                                                                                       : "SellOrders";
}

Result<std::optional<Json>> find_offset_source_order(DbConn& conn, const Json& debt) {
  if (auto settled = ensure_kept_excess_entry_settled(conn, debt); !settled) return fail(settled.error());
  const std::string refer_id = read_string_field(debt, "referFromId");
  if (refer_id.empty()) return std::optional<Json>{};
  auto row = select_first_row(
      conn, source_order_table(debt),
      {StoreFilter::Eq("shopId", read_string_field(debt, "shopId")), StoreFilter::Eq("orderId", refer_id)});
  if (!row) return fail(row.error());
  if (!*row) return fail(make_invalid_data_error(kSourceOrderMissing));
  return *row;
}

Status apply_offset_to_source_order(DbConn& conn, const Json& debt, double amount) {
  auto source = find_offset_source_order(conn, debt);
  if (!source) return fail(source.error());
  if (!*source) return {};
  const Json& row = **source;
  const Json* extra = member_of(row, "extraInfo");
  const double from_debt = round6(number_field_in(extra, "moneyFromDebt") + amount);
  return write_order_debt_payment(conn, source_order_table(debt) == "ImportOrders", row,
                                  round6(number_field(row, "moneyPay") + amount), from_debt);
}

}  // namespace mirel
