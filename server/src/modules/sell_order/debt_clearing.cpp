/*
 * Carries a debt clearing, or its cancel, over to the orders behind the cleared pay-book entries.
 * The entry point collects the entry ids and the shop from the payload; the helpers then choose
 * the amount and the table for each id, read the order row and hand the new sums to the order
 * store. The row is read afresh for every id, so several entries on one document add up instead of
 * overwriting each other.
 */
#include "modules/sell_order/debt_clearing.hpp"

#include <optional>
#include <string>
#include <vector>

#include "modules/events/refer_names.hpp"
#include "modules/orders/order_pays.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The table that holds a document of the kind; none for any other kind.
std::optional<std::string_view> cleared_document_table(std::string_view kind) {
  if (kind == kReferSellOrder || kind == kReferReturnOrder) return "SellOrders";
  if (kind == kReferImportOrder || kind == kReferReturnImport) return "ImportOrders";
  return std::nullopt;
}

// The amount cleared on one entry: the buyer side's when it reads as
// non-zero, else the seller side's (0 when neither has the id).
double cleared_amount(const Json& sellers, const Json& buyers, const std::string& id) {
  // A buyer amount of 0 falls through to the seller side: buyer 0 and seller 30 give 30, buyer 50
  // and seller 30 give 50.
  if (const Json* buyer = member_of(buyers, id)) {
    if (const double amount = read_number_or_zero(buyer); amount != 0) return amount;
  }
  return number_field(sellers, id);
}

Status clear_on_document(DbConn& conn, std::string_view shop_id, const Json& pay_book, double signed_amount) {
  const auto table = cleared_document_table(read_string_field(pay_book, "referFromName"));
  if (!table) return {};
  const std::string order_id = read_string_field(pay_book, "referFromId");
  // The shop is part of the lookup, so an entry that names another shop's document finds no row
  // and changes nothing.
  auto row = select_first_row(conn, *table,
                              {StoreFilter::Eq("orderId", order_id), StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!row) return fail(row.error());
  if (!*row) return {};
  const Json& order = **row;
  // Both values handed on are new totals, not differences. With moneyPay 100 and moneyFromDebt 20,
  // a clearing of 50 gives 150 and 70, and its cancel (-50) brings them back to 100 and 20.
  const double from_debt = number_field_in(member_of(order, "extraInfo"), "moneyFromDebt") + signed_amount;
  return write_order_debt_payment(conn, *table == "ImportOrders", order,
                                  signed_amount + number_field(order, "moneyPay"), from_debt);
}

}  // namespace

Status apply_debt_clearing_to_orders(DbConn& conn, const Json& payload, double sign) {
  const std::string shop_id =
      sign > 0 ? read_string_field(field_or_null(payload, "shop"), "shopId") : read_string_field(payload, "shopId");
  const Json sellers = object_field_or_empty(payload, "mapSellerAmount");
  const Json buyers = object_field_or_empty(payload, "mapBuyerAmount");
  const Json* pay_books = get_object_field(payload, "mapPayBooks");
  std::vector<std::string> ids;
  for (const auto& [id, amount] : sellers.items()) ids.push_back(id);
  for (const auto& [id, amount] : buyers.items()) ids.push_back(id);
  for (const std::string& id : ids) {
    const Json* pay_book = pay_books != nullptr ? member_of(*pay_books, id) : nullptr;
    if (pay_book == nullptr) continue;
    // The sign is applied after the amount is chosen, so a clearing and its cancel pick the same
    // side for the same maps.
    if (auto done = clear_on_document(conn, shop_id, *pay_book, cleared_amount(sellers, buyers, id) * sign); !done) {
      return done;
    }
  }
  return {};
}

}  // namespace mirel
