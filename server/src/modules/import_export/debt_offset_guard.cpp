/*
 * Looks for use of an order's debt in two reads, first the order's own live debt entries and then
 * the clearing entries that pay for them, and refuses at the first one that belongs elsewhere.
 */
#include "modules/import_export/debt_offset_guard.hpp"

#include <string>
#include <vector>

#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

Status check_order_debt_not_offset(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  const std::string shop(shop_id);
  auto debts = select_rows(conn, "PayBooks",
                           StoreQuery{.filters = {F::Eq("shopId", shop), F::Eq("referFromId", std::string(order_id)),
                                                  F::In("type", {1, 2}), F::Eq("aliveStatus", 1)},
                                      .columns = std::vector<FieldName>{"payBookId"}});
  if (!debts) return fail(debts.error());
  // An order without live debt has nothing to clear with, so the second read is skipped.
  if (debts->empty()) return {};
  std::vector<Json> debt_ids;
  for (const Json& debt : *debts) debt_ids.push_back(debt["payBookId"]);
  auto clearings =
      select_rows(conn, "PayBooks",
                  StoreQuery{.filters = {F::Eq("shopId", shop), F::In("type", {33, 44}), F::Eq("aliveStatus", 1),
                                         F::IsNotNull("orderId"), F::HasAny("payForIds", debt_ids)},
                             .columns = std::vector<FieldName>{"orderId"}});
  if (!clearings) return fail(clearings.error());
  for (const Json& clearing : *clearings) {
    const Json& other = clearing["orderId"];
    // A clearing entry that names this order itself passes. An orderId that is not a text cannot
    // match and counts as another document.
    if (!other.is_string() || other.get_ref<const std::string&>() != order_id) {
      return fail(make_invalid_data_error(std::string(kDebtOffsetMessage)));
    }
  }
  return {};
}

}  // namespace mirel
