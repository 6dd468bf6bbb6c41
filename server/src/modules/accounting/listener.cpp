#include "modules/accounting/listener.hpp"

#include <string>

#include "modules/accounting/line_breakdowns.hpp"
#include "modules/accounting/tax_lines.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// The order object under the key (null when absent or the payload is no
// object), its id as text and a status read as a whole number.
const Json& order_of(const Json& payload, std::string_view key) { return field_or_null(payload, key); }
std::string id_of(const Json& order) { return scalar_text_field(order, "orderId"); }
std::int64_t status_of(const Json& object, std::string_view key) { return integer_field(object, key); }

Status write_breakdowns(DbConn& conn, std::string_view shop, const std::string& id, std::string_view kind,
                        std::string_view lines_table) {
  auto lines = load_order_lines(conn, shop, id, lines_table);
  if (!lines) return fail(lines.error());
  return write_line_breakdowns(conn, BreakdownOrder{std::string(shop), std::string(kind), id}, *lines);
}

// A new sale's breakdowns, then, once completed, its tax lines. The lines
// and their products are read once for both writers: neither changes a line
// or a product, so the second sees what the first read.
Status on_create_sell(DbConn& conn, std::string_view shop, const Json& payload) {
  const Json& order = order_of(payload, "order");
  const std::int64_t status = status_of(order, "statusOfOrder");
  if (status != kOrderDelivering && status != kOrderCompleted) return {};
  const std::string id = id_of(order);
  auto lines = load_order_lines(conn, shop, id, "SellLines");
  if (!lines) return fail(lines.error());
  ProductRowCache products;
  if (auto written =
          write_line_breakdowns(conn, BreakdownOrder{std::string(shop), std::string(kReferSellOrder), id}, *lines,
                                &products);
      !written)
    return written;
  if (status != kOrderCompleted) return {};
  return write_sell_order_tax_lines(conn, shop, id, TaxWriteShare{.products = &products, .lines = &*lines});
}

// An edited sale keeps breakdowns of its lines as they are now whenever it
// has any (delivering or completed): the completion of a delivery books its
// tax lines from them, so rows left from before the edit would book the old
// lines. A completed sale's tax lines are written again at once.
Status on_update_sell(DbConn& conn, std::string_view shop, const Json& payload) {
  const Json& order = order_of(payload, "newOrder");
  const std::int64_t status = status_of(order, "statusOfOrder");
  if (status != kOrderDelivering && status != kOrderCompleted) return {};
  const std::string id = id_of(order);
  if (auto removed = delete_line_breakdowns(conn, id); !removed) return removed;
  if (auto written = write_breakdowns(conn, shop, id, kReferSellOrder, "SellLines"); !written) return written;
  if (status != kOrderCompleted) return {};
  return rewrite_sell_order_tax_lines(conn, shop, id);
}

Status on_change_status_sell(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(order_of(payload, "order"));
  const std::int64_t now = status_of(payload, "newStatus");
  const std::int64_t was = status_of(payload, "oldStatus");
  if (now == kOrderCancelled) {
    if (auto removed = delete_line_breakdowns(conn, id); !removed) return removed;
    if (was == kOrderCompleted) return delete_order_tax_lines(conn, shop, kReferSellOrder, id);
    return {};
  }
  if (now == kOrderCompleted) return was == kOrderDelivering ? write_sell_order_tax_lines(conn, shop, id) : Status{};
  if (now == kOrderDelivering) return write_breakdowns(conn, shop, id, kReferSellOrder, "SellLines");
  return {};
}

Status on_complete_rent(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(order_of(payload, "order"));
  if (auto written = write_breakdowns(conn, shop, id, kReferRentOrder, "SellLines"); !written) return written;
  return write_rent_order_tax_lines(conn, shop, id);
}

Status on_cancel_rent(DbConn& conn, std::string_view shop, const Json& payload) {
  const Json& order = order_of(payload, "order");
  // The top-level oldStatus wins whenever the key is there, null included.
  const bool has_old = payload.is_object() && payload.contains("oldStatus");
  const std::int64_t status = has_old ? status_of(payload, "oldStatus") : status_of(order, "statusOfOrder");
  if (status != kRentReturned) return {};
  return delete_order_tax_lines(conn, shop, kReferRentOrder, id_of(order));
}

Status on_create_return(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(order_of(payload, "returnOrder"));
  auto row = select_row_by_pk(conn, "SellOrders", id);
  if (!row) return fail(row.error());
  if (!*row) return {};
  // A return made for another order by a recall is booked with that order.
  const Json* extra = get_object_field(**row, "extraInfo");
  if (extra && truthy_field(*extra, "referId")) return {};
  if (auto written = write_breakdowns(conn, shop, id, kReferReturnOrder, "SellLines"); !written) return written;
  return write_return_order_tax_lines(conn, shop, id);
}

Status on_cancel_return(DbConn& conn, std::string_view shop, const Json& payload) {
  return delete_order_tax_lines(conn, shop, kReferReturnOrder, id_of(order_of(payload, "returnOrder")));
}

Status on_change_status_import(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(order_of(payload, "importOrder"));
  const std::int64_t now = status_of(payload, "newStatus");
  if (now == kImportStatusCompleted) {
    if (auto written = write_breakdowns(conn, shop, id, kReferImportOrder, "ImportLines"); !written) return written;
    return write_import_order_tax_lines(conn, shop, id);
  }
  if (now == kImportStatusCancelled) {
    if (auto removed = delete_line_breakdowns(conn, id); !removed) return removed;
    return delete_order_tax_lines(conn, shop, kReferImportOrder, id);
  }
  return {};
}

// A received order re-priced keeps its products and quantities (and so its
// breakdowns); its lines' amounts change, and its tax lines with them.
Status on_change_price_import(DbConn& conn, std::string_view shop, const Json& payload) {
  const Json& order = order_of(payload, "oldImport");
  if (status_of(order, "status") != kImportStatusCompleted) return {};
  return rewrite_import_order_tax_lines(conn, shop, id_of(order));
}

Status on_create_export(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(order_of(payload, "exportOrder"));
  if (auto written = write_breakdowns(conn, shop, id, kReferExportOrder, "ExportLines"); !written) return written;
  return write_export_voucher_tax_lines(conn, shop, id);
}

Status on_tax_cancel_export(DbConn& conn, std::string_view shop, const Json& payload) {
  const std::string id = id_of(payload);
  if (auto removed = delete_line_breakdowns(conn, id); !removed) return removed;
  return delete_order_tax_lines(conn, shop, kReferExportOrder, id);
}

using Step = Status (*)(DbConn&, std::string_view, const Json&);
struct EventStep {
  std::string_view event;
  Step step;
};

constexpr EventStep kSteps[] = {
    {kCreateSellOrder, on_create_sell},
    {kUpdateSellOrder, on_update_sell},
    {kChangeStatusSellOrder, on_change_status_sell},
    {kProcessCompleteRentOrder, on_complete_rent},
    {kProcessCancelRentOrder, on_cancel_rent},
    {kCreateReturnOrder, on_create_return},
    {kCancelReturnOrder, on_cancel_return},
    {kChangeStatusImportOrder, on_change_status_import},
    {kChangePriceImport, on_change_price_import},
    {kCreateExportOrder, on_create_export},
    {kTaxCancelExportOrder, on_tax_cancel_export},
};

}  // namespace

Status on_accounting_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  for (const EventStep& entry : kSteps)
    if (entry.event == event) return entry.step(conn, session.shopId, payload);
  return {};
}

}  // namespace mirel
