#pragma once
// The goods-debt book (DebtGoods): goods owed between the shop and a
// contact, one entry per product, and the hand-backs that settle them. For
// each shop, contact and product the entries carry a running balance
// (`debtAmount`: positive when the contact owes goods, negative when the shop
// does) in chain order (time, createdAt, debtGoodsId), and the last of them
// is marked `isLatest`. From the marked entries the contact and the product
// keep their totals (debtGoodsFromBuyer, debtGoodsFromSeller) and the
// contact a summary per product (infoDebtGoods). Everything runs under the
// caller's lock and transaction; store errors are returned unchanged.
#include <string_view>
#include <utility>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// The balance after one entry: a live entry of type 2 or 11 adds its amount,
// of type 1 or 22 takes it off; anything else leaves the balance. No rounding.
double apply_debt_goods_to_balance(const Json& entry, double balance);

// [shopId, contactId, productId] equality filters on copies of the values.
std::vector<StoreFilter> goods_debt_key_filters(const Json& shop_id, const Json& contact_id, const Json& product_id);

// Inserts the caller's entry (taken over) after setting shopId, employeeId,
// textSearch of [contact fullName, phone, note, amount], contactName,
// contactPhone, the canonical time, and a first debtAmount from the newest
// live entry at or before its time (an entry without aliveStatus counts as
// live). Gives the stored row. Callers run process_debt_goods_amount next.
Result<Json> write_debt_goods(DbConn& conn, Json entry, const Json& contact, std::string_view shop_id,
                              std::string_view employee_id);

// Rewrites the balances of the entry's contact and product from the newest
// live entry strictly before it (in chain order) onward, moves the isLatest
// marker to the last entry, and rewrites the contact's and the product's
// totals and the contact's summary of the product (removed when the balance
// is exactly 0). `entry` is the written, changed or deleted row.
Status recompute_goods_debt(DbConn& conn, const Json& entry);
// The same, never failing: an error is written to standard error as
// "processDebtAmount (debtGoods): {error}" and the caller goes on.
void process_debt_goods_amount(DbConn& conn, const Json& entry);

// The sums of the positive and of the negative balances of the isLatest
// entries of the shop whose `column` ("contactId" or "productId", no other
// name) equals the id; one cached prepared statement.
Result<std::pair<double, double>> sum_latest_debt_goods(DbConn& conn, const Json& shop_id, std::string_view column,
                                                        const Json& id);

}  // namespace mirel
