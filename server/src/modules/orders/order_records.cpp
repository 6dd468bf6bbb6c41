/*
 * Reads and writes the rows tied to one order and checks whether its debt is in use by another
 * document. That check takes two reads of PayBooks: the order's own live debts, then the live
 * offsets whose payForIds name one of them. It changes nothing, so its answer holds only while the
 * caller's transaction or lock keeps PayBooks still.
 */
#include "modules/orders/order_records.hpp"

#include "modules/orders/detail.hpp"
#include "text/json_fields.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

// Offsets of a debt: type 33 against an order, 44 against a return.
constexpr int kPayBookOffsetOrder = 33;
constexpr int kPayBookOffsetReturn = 44;

}  // namespace

Result<std::optional<Json>> load_sell_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return load_order_detail(conn, shop_id, order_id, false);
}

Result<std::vector<Json>> select_return_orders_of_order(DbConn& conn, std::string_view order_id,
                                                        std::string_view shop_id, std::vector<FieldName> columns) {
  // Return orders are SellOrders rows themselves, linked to the order they return by parentId.
  return select_rows(conn, "SellOrders",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("parentId", std::string(order_id)),
                                            StoreFilter::Eq("statusOfOrder", kOrderReturned)},
                                .columns = std::move(columns)});
}

Status update_order_sell_lines(DbConn& conn, std::string_view order_id, const Json& changes) {
  // The same values land on every line, so amounts that differ by line cannot go through here.
  auto written = update_rows(conn, "SellLines", changes, {StoreFilter::Eq("orderId", std::string(order_id))});
  if (!written) return fail(written.error());
  return {};
}

Status ensure_order_debt_not_offset_elsewhere(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  auto debts = select_rows(conn, "PayBooks",
                           StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                  StoreFilter::Eq("referFromId", std::string(order_id)),
                                                  StoreFilter::In("type", {1, 2}), StoreFilter::Eq("aliveStatus", 1)},
                                      .columns = std::vector<FieldName>{"payBookId"}});
  if (!debts) return fail(debts.error());
  // Without a live debt there is nothing to offset, and leaving here keeps the id list of the
  // second read from being empty.
  if (debts->empty()) return {};
  std::vector<Json> ids;
  for (const Json& debt : *debts) ids.emplace_back(read_string_field(debt, "payBookId"));
  // One shared id is enough: with debts A and B, an offset paying B and C is found. Offsets
  // without an orderId belong to no document and do not block.
  auto offsets = select_rows(
      conn, "PayBooks",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("aliveStatus", 1),
                             StoreFilter::In("type", {kPayBookOffsetOrder, kPayBookOffsetReturn}),
                             StoreFilter::IsNotNull("orderId"), StoreFilter::HasAny("payForIds", std::move(ids))},
                 .columns = std::vector<FieldName>{"payBookId", "orderId"}});
  if (!offsets) return fail(offsets.error());
  for (const Json& offset : *offsets) {
    // An offset held by this same order passes; the first one held by a different document
    // refuses.
    if (read_string_field(offset, "orderId") != order_id) {
      return fail(
          make_invalid_data_error("Công nợ của đơn này đang được dùng cấn trừ cho đơn hàng hoặc phiếu trả hàng "
                                  "khác. Hãy hủy chứng từ sử dụng khoản nợ trước."));
    }
  }
  return {};
}

}  // namespace mirel
