#include "modules/rent_order/rent_deposit_totals.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "modules/events/rent_order.hpp"
#include "schema/model.hpp"
#include "modules/rent_order/deposit_leaf_index.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// extraInfo is stored as leaves of the shared Attrs table (tbl, id, col,
// path, kind, value; store/side_storage.hpp), read only for a row whose
// "extraInfo_n" is negative, as the record store reads them. A member of the
// root object is the leaf whose path is its name; a member that is itself a
// non-empty list or object has no leaf of its own there, so it reads 0 as
// number_field reads it. The leaves of one order come together: CROSS JOIN
// keeps the listed orders the outer loop (planned without statistics, SQLite
// would otherwise walk every SellOrders leaf first). The leaf terms are
// written exactly as the partial index of the deposit leaves declares them
// (modules/rent_order/deposit_leaf_index.hpp), which the statement names: one probe of that
// small index finds an order's amounts instead of a walk over all of its
// extraInfo leaves. With no filter the statement names the rentals' own
// partial index (kRentalRowTerm, written literally among the conditions),
// which holds every column it reads of them: no rental row is read; a
// filter's own index (a customer, the text matches) stays the planner's
// choice.
constexpr std::string_view kDepositLeavesSql =
    "SELECT s.\"orderId\", s.\"statusOfOrder\", a.\"path\", a.\"kind\", a.\"value\" FROM (SELECT \"orderId\", "
    "\"statusOfOrder\", \"extraInfo_n\" FROM \"SellOrders\"{}{}) s CROSS JOIN \"Attrs\" a INDEXED BY "
    "\"Attrs_rent_deposits\" ON s.\"extraInfo_n\" < 0 "
    "AND a.\"id\" = s.\"orderId\" AND {} AND {}";

// The sums as the record-store read made them: one term per order, a
// returned order's term its needReturnMoney less its cashback.
struct DepositSums {
  double hold = 0, warrant = 0, cashback = 0;
  double need = 0, given = 0;  // of the returned order being read

  void end_returned_order() {
    cashback += need - given;
    need = given = 0;
  }
};

void add_deposit_leaf(DepositSums& sums, std::int64_t status, std::string_view path, double amount) {
  switch (status) {
    case kRentDepositHeld:
      if (path == "depositHoldDate") sums.hold += amount;
      break;
    case kRentRenting:
      if (path == "depositWarrant") sums.warrant += amount;
      break;
    case kRentReturned:
      if (path == "needReturnMoney") sums.need = amount;
      if (path == "cashback") sums.given = amount;
      break;
    default:
      break;
  }
}

// The listed rentals of the whole shop: the conditions are the shop's
// equality, the kind's and the listed status's alone (rent_list's first
// three, and no filter after them), read from the conditions' kinds and
// fields as orders/status_totals reads its own.
bool is_condition_on(const StoreFilter& f, StoreFilter::Kind kind, std::string_view field) {
  return f.kind == kind && f.field == field;
}
bool lists_whole_shop(const std::vector<StoreFilter>& conditions) {
  using Kind = StoreFilter::Kind;
  if (conditions.size() != 3) return false;
  const StoreFilter &shop = conditions[0], &kind = conditions[1], &status = conditions[2];
  return is_condition_on(shop, Kind::Eq, "shopId") && shop.value.is_string() &&
         is_condition_on(kind, Kind::Eq, "kindOfOrder") && kind.value.is_number_integer() &&
         (is_condition_on(status, Kind::Eq, "statusOfOrder") || is_condition_on(status, Kind::NotIn, "statusOfOrder"));
}

// The rentals of one status whose deposits are summed, with the one leaf
// (two for a returned rental) each adds: one probe of the leaf index per
// path, so the statement of each status probes only its own paths.
struct DepositPart {
  std::int64_t status;
  std::string_view path_term;
};
constexpr DepositPart kDepositParts[] = {
    {kRentDepositHeld, "a.\"path\" = 'depositHoldDate'"},
    {kRentRenting, "a.\"path\" = 'depositWarrant'"},
    {kRentReturned, "a.\"path\" IN ('needReturnMoney', 'cashback')"},
};

// Adds the deposits of one part's rentals under `conditions` to `sums`.
Status add_deposit_part(DbConn& conn, const std::string& index, const std::vector<StoreFilter>& conditions,
                        const DepositPart& part, DepositSums& sums) {
  WhereClause where = build_where_clause(lookup_model("SellOrders"), conditions);
  auto st = conn.prepare(
      fmt::format(fmt::runtime(kDepositLeavesSql), index, where.sql, kRentDepositLeafTerms, part.path_term));
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  std::string returned_order;  // the returned order whose leaves are being read
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (!returned_order.empty() && st->text_view(0) != returned_order) {
      sums.end_returned_order();
      returned_order.clear();
    }
    if (part.status == kRentReturned && returned_order.empty()) returned_order = st->text(0);
    const Json value = leaf_value(st->int64(3), st->value(4));
    add_deposit_leaf(sums, part.status, st->text_view(2), read_number_or_zero(&value));
  }
  if (!returned_order.empty()) sums.end_returned_order();
  return {};
}

// The sums of the parts `runs` lets through: a part left out adds nothing.
template <class Runs>
Status add_deposit_parts(DbConn& conn, std::vector<StoreFilter> conditions, const Runs& runs, Json& info) {
  using Cond = StoreFilter;
  const std::string index =
      lists_whole_shop(conditions) ? " INDEXED BY \"" + std::string(kRentalDepositRowIndexName) + "\"" : std::string();
  write_rental_term_literally(conditions);
  DepositSums sums;
  for (const DepositPart& part : kDepositParts) {
    if (!runs(part.status)) continue;
    std::vector<StoreFilter> listed = conditions;
    listed.push_back(Cond::Eq("statusOfOrder", part.status));
    if (part.status == kRentReturned) listed.push_back(Cond::In("returnLevel", {kReturnLevelPart, kReturnLevelNone}));
    if (auto ok = add_deposit_part(conn, index, listed, part, sums); !ok) return ok;
  }
  info["depositHoldDate"] = make_json_number(sums.hold);
  info["depositWarrant"] = make_json_number(sums.warrant);
  info["depositCashback"] = make_json_number(sums.cashback);
  return {};
}

}  // namespace

Status add_rent_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions, Json& info) {
  return add_deposit_parts(conn, std::move(conditions), [](std::int64_t) { return true; }, info);
}

Status add_rent_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions,
                               const std::vector<OrderStatusGroup>& groups, Json& info) {
  const auto counted = [&groups](std::int64_t status) {
    return std::ranges::any_of(groups, [status](const OrderStatusGroup& g) { return g.status == status && g.count > 0; });
  };
  return add_deposit_parts(conn, std::move(conditions), counted, info);
}

}  // namespace mirel
