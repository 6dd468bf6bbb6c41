/*
 * Builds the filters for two store reads tied to one order and guards the adding up of amounts per
 * product. Store errors pass through as they come.
 */
#include "modules/sell_order/order_lookups.hpp"

#include <cmath>
#include <string>

#include "modules/events/refer_names.hpp"
#include "store/records.hpp"

namespace mirel {

Result<std::optional<Json>> find_order_customer_treatment(DbConn& conn, std::string_view shop_id,
                                                          std::string_view customer_id, std::string_view order_id,
                                                          const std::optional<Json>& local_combo_id) {
  // A missing id and a JSON null both become an IsNull filter, since in SQL an equality test
  // against null matches no row.
  return select_first_row(
      conn, "CustomerTreatments",
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("customerId", std::string(customer_id)),
       StoreFilter::Eq("orderId", std::string(order_id)),
       local_combo_id && !local_combo_id->is_null() ? StoreFilter::Eq("localComboId", *local_combo_id)
                                                    : StoreFilter::IsNull("localComboId")});
}

Result<std::vector<Json>> select_order_debt_goods(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                                  std::string_view order_id, std::int64_t type) {
  // The id is matched together with the kind of record it refers to, so a debt raised by another
  // kind of record is left out.
  return select_rows(conn, "DebtGoods",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                            StoreFilter::Eq("contactId", std::string(contact_id)),
                                            StoreFilter::Eq("referFromId", std::string(order_id)),
                                            StoreFilter::Eq("referFromName", std::string(kReferSellOrder)),
                                            StoreFilter::Eq("aliveStatus", 1), StoreFilter::Eq("type", type)}});
}

void add_product_amount(KeyedQuantities& totals, const std::optional<std::string>& product_id, double amount) {
  // One NaN would turn a product's total into NaN for good, and a 0 would add a pair that says
  // nothing. Negative amounts pass and lower the total.
  if (!product_id || product_id->empty() || amount == 0 || std::isnan(amount)) return;
  add_keyed_quantity(totals, *product_id, amount);
}

}  // namespace mirel
