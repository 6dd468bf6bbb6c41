/*
 * Rebuilds one side of a contact's debt from PayBooks and stores the final balance on the contact.
 * The row's type selects the side; its shopId and contactId select the chain. The refresh function
 * runs the rebuild first and stops at its error, then updates the reminder.
 */
#include "modules/money/payment_contact_debt.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "modules/money/contact_debt.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The order of `types` carries meaning: rebuild_contact_debt_side receives the array without
// labels, so both sides must list their kinds alike.
struct DebtSide {
  std::array<std::int64_t, 3> types;  // raising, paying, clearing
  const char* contact_column;
};

DebtSide side_of(const Json& row) {
  const std::int64_t type = integer_field(row, "type");
  if (type == kContactOwesShop || type == kContactPaysShop || type == kBuyerOffset)
    return {{kContactOwesShop, kContactPaysShop, kBuyerOffset}, "debtFromBuyer"};
  return {{kShopOwesContact, kShopPaysContact, kSellerOffset}, "debtFromSeller"};
}

}  // namespace

Status recompute_contact_debt_from_pay_books(DbConn& conn, const Json& row) {
  const DebtSide side = side_of(row);
  const Json contact_id = read_string_field(row, "contactId");
  auto balance = rebuild_contact_debt_side(conn, read_string_field(row, "shopId"), contact_id, side.types);
  if (!balance) return fail(balance.error());
  Json total = Json::object();
  total[side.contact_column] = make_json_total(*balance);
  // Only the column of this side is in `total`, so the contact's balance on the other side is left
  // as it was.
  auto written = update_rows(conn, "Contacts", total, {StoreFilter::Eq("contactId", contact_id)});
  if (!written) return fail(written.error());
  return {};
}

Status refresh_contact_debt_after_payment(DbConn& conn, const Json& row) {
  if (auto done = recompute_contact_debt_from_pay_books(conn, row); !done) return done;
  const Json contact_id = read_string_field(row, "contactId");
  auto start = find_debt_start_time(conn, contact_id, read_string_field(row, "shopId"), row);
  if (!start) return fail(start.error());
  // Without a start the reminder is not touched here.
  if (!*start) return {};
  return update_debt_remind_time(conn, **start, contact_id, false);
}

}  // namespace mirel
