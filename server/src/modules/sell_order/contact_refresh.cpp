/*
 * Rebuilds the stored search text of a contact's orders from the contact's current data. Import
 * orders are handled by their own function first, then each sale is read, given its text and
 * written back one at a time. The text combines the order's codes, the contact and extra texts
 * that depend on the kind of order.
 */
#include "modules/sell_order/contact_refresh.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "modules/import_export/contact_documents.hpp"
#include "modules/orders/store.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/order_pays.hpp"
#include "modules/orders/order_search_text.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {

using OptionalTexts = std::vector<std::optional<std::string>>;

// Filters by shop as well as contact, and loads just the columns the caller names.
Result<std::vector<Json>> contact_orders(DbConn& conn, std::string_view table, std::string_view contact_id,
                                         std::string_view shop_id, std::vector<FieldName> columns) {
  return select_rows(conn, table,
                     StoreQuery{.filters = {StoreFilter::Eq("contactId", std::string(contact_id)),
                                            StoreFilter::Eq("shopId", std::string(shop_id))},
                                .columns = std::move(columns)});
}

// The texts after the contact's: a repair's device name; for any other kind
// the order's note, then its lines' notes joined by one space.
Result<OptionalTexts> sell_order_extra_texts(DbConn& conn, const Json& order, std::string_view order_id) {
  // The kind is truncated before the comparison, so a stored value with a fraction counts as its
  // whole part.
  if (std::trunc(number_field(order, "kindOfOrder")) == kOrderKindRepair) {
    const Json* meta = get_object_field(order, "metaInfo");
    // A missing metaInfo is passed on as a null pointer, the same way as a missing deviceName.
    return OptionalTexts{format_json_scalar(meta != nullptr ? member_of(*meta, "deviceName") : nullptr)};
  }
  auto lines = select_order_sell_lines(conn, order_id);
  if (!lines) return fail(lines.error());
  std::string notes;
  for (std::size_t i = 0; i < lines->size(); ++i) {
    // The space goes before every line but the first, even when a note is empty: notes "red", ""
    // and "blue" give two spaces between the words.
    if (i > 0) notes += ' ';
    notes += read_string_field((*lines)[i], "note");
  }
  return OptionalTexts{read_opt_string_field(order, "note"), std::move(notes)};
}

Status refresh_sell_orders(DbConn& conn, std::string_view contact_id, std::string_view shop_id, const Json& contact) {
  // The column list must cover every field read below and in sell_order_extra_texts, metaInfo for
  // repairs included.
  auto orders = contact_orders(conn, "SellOrders", contact_id, shop_id,
                               {"orderId", "orderCode", "optionOrderCode", "kindOfOrder", "note", "metaInfo"});
  if (!orders) return fail(orders.error());
  for (const Json& order : *orders) {
    const std::string order_id = read_string_field(order, "orderId");
    auto extras = sell_order_extra_texts(conn, order, order_id);
    if (!extras) return fail(extras.error());
    std::string text =
        build_order_search_text(read_string_field(order, "orderCode"), read_opt_string_field(order, "optionOrderCode"),
                                contact, OrderSearchParts{.contactCode = false, .extraPhones = true}, *extras);
    // Writes textSearch alone. The first failure ends the loop, and orders already updated are not
    // restored here.
    if (auto written = update_sell_order_value(conn, order_id, Json{{"textSearch", std::move(text)}}); !written) {
      return written;
    }
  }
  return {};
}

}  // namespace

Status refresh_orders_contact_info(DbConn& conn, std::string_view contact_id, const Json& contact) {
  // The shop comes from the contact record itself, so `contact` must carry its shopId for any
  // order to be found.
  const std::string shop_id = read_string_field(contact, "shopId");
  if (auto done = refresh_import_order_search_texts(conn, contact_id, shop_id, contact); !done) return done;
  return refresh_sell_orders(conn, contact_id, shop_id, contact);
}

}  // namespace mirel
