// The books of a cancelled import order: its cash entries with their
// money-source effect undone, and its pay-book entries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_sources.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Adds delta to the balance of the key in the shop's mapSourceMoney, kept as
// a float (null when it is not finite). Re-read for every row so that rows
// of one money type add up.
Status move_import_source_balance(DbConn& conn, std::string_view shop_id, const std::string& key, double delta) {
  auto shop = select_rows(conn, "Shops",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id))},
                                     .columns = std::vector<FieldName>{"mapSourceMoney"}});
  if (!shop) return fail(shop.error());
  Json map = Json::object();
  // A missing shop row, or a mapSourceMoney that is not an object, leaves the map empty. Otherwise
  // the whole object is copied, because the update below replaces the column and would lose the
  // other keys.
  if (!shop->empty()) {
    const Json& current = field_or_null(shop->front(), "mapSourceMoney");
    if (current.is_object()) map = current;
  }
  // An absent or non-numeric balance counts as 0, so a key seen for the first time starts at
  // delta.
  const Json* balance = member_of(map, key);
  const double next = (balance != nullptr && balance->is_number() ? balance->get<double>() : 0) + delta;
  map[key] = std::isfinite(next) ? Json(next) : Json(nullptr);
  auto done = update_rows(conn, "Shops", Json{{"mapSourceMoney", std::move(map)}, {"updatedAt", format_now_iso()}},
                          {StoreFilter::Eq("shopId", std::string(shop_id))});
  if (!done) return fail(done.error());
  return {};
}

}  // namespace

// Handles the entries one at a time: delete the row, move the balance back, then record the shift
// line. The first failure returns at once, and nothing here undoes the rows already handled, so
// that is left to the caller's transaction.
Status delete_import_order_cash_books(DbConn& conn, const Session& session, std::string_view order_id) {
  auto rows =
      select_rows(conn, "CashBooks",
                  StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("referFromId", std::string(order_id)),
                                         StoreFilter::Eq("referFromName", std::string(kReferImportOrder))}});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    // Deleting comes before the money type is looked at, so an entry without a typeOfMoneyId still
    // disappears; it just has no balance to move and no shift line.
    if (auto gone = delete_document_cash_books(conn, session.shopId, {row}); !gone) return gone;
    const Json& money_type = field_or_null(row, "typeOfMoneyId");
    if (!money_type.is_string()) {
      std::fputs("changeValueSourceMoneyWhenDeleteCashBook: thiếu typeOfMoneyId\n", stderr);
      continue;
    }
    const double amount = number_field(row, "amount");
    // The sign is the reverse of the entry's own effect: deleting a receipt of 500 gives -500,
    // deleting a payment of 500 gives +500. Any type other than kCashReceipt is treated as a
    // payment.
    const double delta = integer_field(row, "type") == kCashReceipt ? -amount : amount;
    std::string key = money_type.get<std::string>();
    // Double quotes are dropped from the map key, while the shift line below keeps money_type as
    // stored.
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    if (auto ok = move_import_source_balance(conn, session.shopId, key, delta); !ok) return ok;
    const ShiftLineDraft line{money_type, make_json_number(delta)};
    if (auto ok = record_shift_lines(conn, session.shopId, session.ownerId, kDeleteImportOrderAction, {&line, 1});
        !ok) {
      return ok;
    }
  }
  return {};
}

Status delete_import_order_pay_books(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return delete_pay_books_by_refer(conn, shop_id, order_id, kReferImportOrder);
}

}  // namespace mirel
