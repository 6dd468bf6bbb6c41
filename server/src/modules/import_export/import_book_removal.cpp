#include "modules/import_export/import_book_removal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "modules/events/import_export.hpp"
#include "modules/money/money_sources.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

using F = StoreFilter;

bool debt_pay_book_has_no_payment(const Json& debt) {
  if (!debt.is_object()) return true;
  return number_field(debt, "paid") == 0;
}

namespace {

// Adds delta to the balance of the key in the shop's mapSourceMoney, kept as
// a float (null when it is not finite). Re-read for every row so that rows
// of one money type add up.
Status move_source_balance(DbConn& conn, std::string_view shop_id, const std::string& key, double delta) {
  auto shop = select_rows(conn, "Shops",
                          StoreQuery{.filters = {F::Eq("shopId", std::string(shop_id))},
                                     .columns = std::vector<FieldName>{"mapSourceMoney"}});
  if (!shop) return fail(shop.error());
  Json map = Json::object();
  if (!shop->empty()) {
    const Json& current = field_or_null(shop->front(), "mapSourceMoney");
    if (current.is_object()) map = current;
  }
  const Json* balance = member_of(map, key);
  const double next = (balance != nullptr && balance->is_number() ? balance->get<double>() : 0) + delta;
  map[key] = std::isfinite(next) ? Json(next) : Json(nullptr);
  auto done = update_rows(conn, "Shops", Json{{"mapSourceMoney", std::move(map)}, {"updatedAt", format_now_iso()}},
                          {F::Eq("shopId", std::string(shop_id))});
  if (!done) return fail(done.error());
  return {};
}

}  // namespace

Status delete_import_order_cash_books(DbConn& conn, const Session& session, std::string_view order_id) {
  auto rows =
      select_rows(conn, "CashBooks",
                  StoreQuery{.filters = {F::Eq("shopId", session.shopId), F::Eq("referFromId", std::string(order_id)),
                                         F::Eq("referFromName", std::string(kReferImportOrder))}});
  if (!rows) return fail(rows.error());
  for (const Json& row : *rows) {
    auto gone = delete_rows(conn, "CashBooks", {F::Eq("cashBookId", field_or_null(row, "cashBookId"))});
    if (!gone) return fail(gone.error());
    const Json& money_type = field_or_null(row, "typeOfMoneyId");
    if (!money_type.is_string()) {
      std::fputs("changeValueSourceMoneyWhenDeleteCashBook: thiếu typeOfMoneyId\n", stderr);
      continue;
    }
    const double amount = number_field(row, "amount");
    const double delta = integer_field(row, "type") == 1 ? -amount : amount;
    std::string key = money_type.get<std::string>();
    key.erase(std::remove(key.begin(), key.end(), '"'), key.end());
    if (auto ok = move_source_balance(conn, session.shopId, key, delta); !ok) return ok;
    const ShiftLineDraft line{money_type, make_json_number(delta)};
    if (auto ok = record_shift_lines(conn, session.shopId, session.ownerId, kDeleteImportOrderAction, {&line, 1});
        !ok) {
      return ok;
    }
  }
  return {};
}

Result<std::int64_t> delete_import_order_pay_books(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return delete_rows(conn, "PayBooks",
                     {F::Eq("shopId", std::string(shop_id)), F::Eq("referFromId", std::string(order_id)),
                      F::Eq("referFromName", std::string(kReferImportOrder))});
}

}  // namespace mirel
