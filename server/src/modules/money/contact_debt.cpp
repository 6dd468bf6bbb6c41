/*
 * Keeps a contact's running debts in step with its PayBooks rows. The rows of one side are folded
 * in chain order through apply_pay_book_to_debt, each result is kept as the row's debtAmount, and
 * the last one becomes the contact's total. recompute_contact_debt begins at the live entry before
 * the changed one and builds on its stored value, while the rebuild functions begin at 0 and use
 * no stored value as a base. The debt start is moved last, since it depends on the running debts.
 */
#include "modules/money/order_books.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <vector>

#include "modules/money/chain_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/money_step.hpp"
#include "modules/money/paybook.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Keeps the types of a side and the contact column of its total together, so a walk and the total
// it writes cannot belong to different sides.
struct DebtSide {
  std::array<std::int64_t, 3> types;  // raising, paying, offset
  FieldName contact_total;
};

DebtSide side_of(const Json& entry) {
  const std::int64_t type = integer_field(entry, "type");
  if (type == kContactOwesShop || type == kContactPaysShop || type == kBuyerOffset)
    return {{kContactOwesShop, kContactPaysShop, kBuyerOffset}, "debtFromBuyer"};
  return {{kShopOwesContact, kShopPaysContact, kSellerOffset}, "debtFromSeller"};
}

StoreFilter types_in(const std::array<std::int64_t, 3>& types) {
  return StoreFilter::In("type", {types[0], types[1], types[2]});
}

// Where the walk starts: the running debt and the position of the newest
// live entry strictly before E, or 0 at the epoch.
struct ChainStart {
  double debt = 0;
  Json time = std::string(kEpochTime);
  Json created_at = std::string(kEpochTime);
  Json id = nullptr;
};

// Looks one live row back: newest first, limit 1. The changed entry itself is left out by id, as
// its stored debtAmount may be out of date. With no earlier live row the walk starts from 0.
Result<ChainStart> find_chain_start(DbConn& conn, const Json& entry, const DebtSide& side) {
  auto rows = select_rows(
      conn, "PayBooks",
      StoreQuery{.limit = 1,
                 .filters = {StoreFilter::Eq("shopId", field_or_null(entry, "shopId")),
                             StoreFilter::Eq("contactId", field_or_null(entry, "contactId")), types_in(side.types),
                             StoreFilter::Eq("aliveStatus", kAlive),
                             StoreFilter::Ne("payBookId", field_or_null(entry, "payBookId")),
                             chain_before("payBookId", normalize_time_or_keep(field_or_null(entry, "time")),
                                          normalize_time_or_keep(field_or_null(entry, "createdAt")),
                                          field_or_null(entry, "payBookId"))},
                 .order = chain_order("payBookId", true),
                 .columns = std::vector<FieldName>{"payBookId", "time", "createdAt", "debtAmount"}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return ChainStart{};
  const Json& p = rows->front();
  return ChainStart{number_field(p, "debtAmount"), p["time"], p["createdAt"], p["payBookId"]};
}

// Sets the contact's total of the side to `debt`.
Status write_contact_total(DbConn& conn, const Json& contact_id, const DebtSide& side, double debt) {
  Json total = Json::object();
  total[std::string(side.contact_total.view())] = make_json_total(debt);
  auto updated = update_rows(conn, "Contacts", total, {StoreFilter::Eq("contactId", contact_id)});
  if (!updated) return fail(updated.error());
  return {};
}

// Moves the contact's debt start and reminder when its debt has a start.
Status move_debt_start(DbConn& conn, const Json& shop_id, const Json& contact_id, const std::optional<Json>& changed,
                       bool skip_expiry) {
  // Needs the debtAmount values already rewritten, since the start is judged by the running debt
  // after a payment; callers therefore run it last. When no start is found, the contact's stored
  // start and reminder stay as they are.
  auto debt_start = find_debt_start_time(conn, contact_id, shop_id, changed);
  if (!debt_start) return fail(debt_start.error());
  if (!*debt_start) return {};
  return update_debt_remind_time(conn, **debt_start, contact_id, skip_expiry);
}

}  // namespace

double apply_pay_book_to_debt(const Json& entry, double x) {
  if (!truthy_field(entry, "aliveStatus")) return x;
  const std::int64_t type = integer_field(entry, "type");
  const double amount = number_field(entry, "amount");
  double r = x;
  switch (type) {
    case kShopPaysContact:
    case kContactPaysShop:
    case kSellerOffset:
    case kBuyerOffset:
      r = x - amount;
      break;
    case kShopOwesContact:
    case kContactOwesShop:
      r = x + amount;
      break;
    default:
      return x;
  }
  // Keeps binary fractions from piling up along a chain: 0.1 + 0.2 is carried on as 0.3, not
  // 0.30000000000000004.
  return round6(r);
}

Status recompute_contact_debt(DbConn& conn, const Json& entry) {
  const DebtSide side = side_of(entry);
  auto start = find_chain_start(conn, entry, side);
  if (!start) return fail(start.error());
  // Takes in the changed entry, if it still exists, and the rows after it. Example for the seller
  // side: a debt of 100, then a payment of 40 as the changed entry, then a debt of 30. The start
  // gives 100, the walk writes 60 and 90, and debtFromSeller becomes 90. Had the payment been
  // deleted, the walk would write just 130.
  auto walk = select_rows(conn, "PayBooks",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", field_or_null(entry, "shopId")),
                                                 StoreFilter::Eq("contactId", field_or_null(entry, "contactId")),
                                                 types_in(side.types), StoreFilter::Ne("payBookId", start->id),
                                                 chain_after("payBookId", start->time, start->created_at, start->id)},
                                     .order = chain_order("payBookId", false),
                                     .columns = std::vector<FieldName>{"payBookId", "type", "amount", "aliveStatus"}});
  if (!walk) return fail(walk.error());
  double x = start->debt;
  for (const Json& row : *walk) {
    x = apply_pay_book_to_debt(row, x);
    Json changes = Json::object();
    changes["debtAmount"] = make_json_total(x);
    if (auto st = update_pay_book_by_id(conn, row["payBookId"], changes); !st) return st;
  }
  const Json& contact_id = field_or_null(entry, "contactId");
  // With no rows in the walk x is still the start's debt, so deleting the newest entry sets the
  // total back to the value before it.
  if (auto st = write_contact_total(conn, contact_id, side, x); !st) return st;
  return move_debt_start(conn, field_or_null(entry, "shopId"), contact_id, entry, false);
}

void process_debt_amount(DbConn& conn, const Json& entry) {
  auto result = recompute_contact_debt(conn, entry);
  if (result) return;
  write_money_log_line(fmt::format("processDebtAmount {} {}: {}", text_member(entry, "shopId"),
                                   text_member(entry, "contactId"), result.error().text()));
}

Result<double> rebuild_contact_debt_side(DbConn& conn, const Json& shop_id, const Json& contact_id,
                                         std::int64_t type) {
  // side_of reads only the type, so a bare object is enough.
  const DebtSide side = side_of(Json{{"type", type}});
  auto rows = select_rows(
      conn, "PayBooks",
      StoreQuery{
          .filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id), types_in(side.types)},
          .order = chain_order("payBookId", false),
          .columns = std::vector<FieldName>{"payBookId", "type", "amount", "aliveStatus", "debtAmount"}});
  if (!rows) return fail(rows.error());
  double x = 0;
  for (const Json& row : *rows) {
    x = apply_pay_book_to_debt(row, x);
    const Json& stored = row["debtAmount"];
    // x has already taken the row in, so skipping the write does not break the chain. The
    // difference is rounded first: 60.0000004 stored against 60 gives 0 and stays, while 60.01 is
    // rewritten.
    if (!stored.is_null() && !(round6(std::fabs(read_json_f64(stored) - x)) > 0.000001)) continue;
    Json changes = Json::object();
    changes["debtAmount"] = make_json_total(x);
    if (auto st = update_pay_book_by_id(conn, row["payBookId"], changes); !st) return fail(st.error());
  }
  if (auto st = write_contact_total(conn, contact_id, side, x); !st) return fail(st.error());
  return x;
}

Status rebuild_contact_debt(DbConn& conn, const Json& shop_id, const Json& contact_id) {
  // One type per side is enough to select it, here the raising one.
  for (std::int64_t type : {kContactOwesShop, kShopOwesContact}) {
    if (auto rebuilt = rebuild_contact_debt_side(conn, shop_id, contact_id, type); !rebuilt)
      return fail(rebuilt.error());
  }
  return move_debt_start(conn, shop_id, contact_id, std::nullopt, true);
}

Status refresh_contact_debt_after_payment(DbConn& conn, const Json& entry) {
  const Json& shop_id = field_or_null(entry, "shopId");
  const Json& contact_id = field_or_null(entry, "contactId");
  // Only this side is recomputed; the entry's own time and amount play no part in the fold, which
  // reads the stored rows.
  auto rebuilt = rebuild_contact_debt_side(conn, shop_id, contact_id, integer_field(entry, "type"));
  if (!rebuilt) return fail(rebuilt.error());
  return move_debt_start(conn, shop_id, contact_id, entry, false);
}

}  // namespace mirel
