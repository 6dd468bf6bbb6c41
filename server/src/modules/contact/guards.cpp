/*
 * Two read-only checks that answer success when nothing stands in the way, and an invalid-data
 * error with a message for the user when something does. Each asks the database once for all the
 * given contacts together, so a single blocking contact refuses the whole set. A database error is
 * passed on and is never taken for a free contact.
 */
#include "modules/contact/guards.hpp"

#include "store/records.hpp"

namespace mirel {

namespace {

// The leaves of SellOrders.extraInfo live in Attrs (store/side_storage.hpp):
// a retained change is a non-null leaf at "retainedChange" or any leaf below
// it; its state is the leaf "retainedChange.status". Paths compare exactly.
constexpr std::string_view kRetainedChangeSql =
    "SELECT 1 FROM \"SellOrders\" s WHERE s.\"shopId\" = ? AND s.\"contactId\" IN ({})"
    " AND EXISTS (SELECT 1 FROM \"Attrs\" a WHERE a.\"tbl\" = 'SellOrders' AND a.\"id\" = s.\"orderId\""
    " AND a.\"col\" = 'extraInfo' AND ((a.\"path\" = 'retainedChange' AND a.\"kind\" <> 0)"
    " OR substr(a.\"path\", 1, 15) IN ('retainedChange.', 'retainedChange[')))"
    " AND NOT EXISTS (SELECT 1 FROM \"Attrs\" a WHERE a.\"tbl\" = 'SellOrders' AND a.\"id\" = s.\"orderId\""
    " AND a.\"col\" = 'extraInfo' AND a.\"path\" = 'retainedChange.status' AND a.\"value\" = 'canceled')"
    " LIMIT 1";

}  // namespace

Status ensure_no_live_retained_change(DbConn& conn, std::string_view shop_id,
                                      const std::vector<std::string>& contact_ids) {
  std::string sql(kRetainedChangeSql);
  // Widens the one "{}" of the statement to as many placeholders as there are contacts; the ids
  // themselves are bound, never written into the SQL.
  sql.replace(sql.find("{}"), 2, make_sql_placeholders(contact_ids.size()));
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind(1, shop_id);
  // Parameter 1 is the shop and SQL parameters count from 1, so contact i takes position i + 2:
  // three contacts fill 2, 3 and 4.
  for (std::size_t i = 0; i < contact_ids.size(); ++i) st->bind(static_cast<int>(i + 2), contact_ids[i]);
  auto found = st->step();
  if (!found) return fail(found.error());
  // Any row means a blocking order exists; which one does not matter, hence the LIMIT 1.
  if (*found)
    return fail(make_invalid_data_error(
        "Khách hàng có khoản tiền thừa được giữ từ đơn hàng. Vui lòng xử lý các đơn liên quan trước."));
  return {};
}

Status ensure_no_order_debt_offset(DbConn& conn, std::string_view shop_id,
                                   const std::vector<std::string>& contact_ids) {
  // The filter list takes JSON values, so the ids are converted first.
  std::vector<Json> ids(contact_ids.begin(), contact_ids.end());
  // All five conditions must hold on the same row: a row of this type without an orderId, or one
  // with another aliveStatus, does not block.
  auto count = count_rows_where(
      conn, "PayBooks",
      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::In("contactId", ids), StoreFilter::Eq("type", 33),
       StoreFilter::Eq("aliveStatus", 1), StoreFilter::IsNotNull("orderId")});
  if (!count) return fail(count.error());
  if (*count >= 1)
    return fail(make_invalid_data_error("Khách hàng có đơn đang cấn trừ công nợ. Hãy hủy các đơn liên quan trước."));
  return {};
}

}  // namespace mirel
