#include "modules/rent_order/rent_deposit_totals.hpp"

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
// extraInfo leaves.
constexpr std::string_view kDepositLeavesSql =
    "SELECT s.\"orderId\", s.\"statusOfOrder\", a.\"path\", a.\"kind\", a.\"value\" FROM (SELECT \"orderId\", "
    "\"statusOfOrder\", \"extraInfo_n\" FROM \"SellOrders\"{}) s CROSS JOIN \"Attrs\" a INDEXED BY "
    "\"Attrs_rent_deposits\" ON s.\"extraInfo_n\" < 0 "
    "AND a.\"id\" = s.\"orderId\" AND {}";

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

}  // namespace

Status add_rent_deposit_totals(DbConn& conn, std::vector<StoreFilter> conditions, Json& info) {
  using Cond = StoreFilter;
  conditions.push_back(Cond::Or({Cond::Eq("statusOfOrder", kRentDepositHeld), Cond::Eq("statusOfOrder", kRentRenting),
                                 Cond::And({Cond::Eq("statusOfOrder", kRentReturned),
                                            Cond::In("returnLevel", {kReturnLevelPart, kReturnLevelNone})})}));
  WhereClause where = build_where_clause(lookup_model("SellOrders"), conditions);
  std::string sql(kDepositLeavesSql);
  sql.replace(sql.find("{}"), 2, where.sql);
  sql.replace(sql.find("{}"), 2, kRentDepositLeafTerms);
  auto st = conn.prepare(sql);
  if (!st) return fail(st.error());
  st->bind_all(where.params);
  DepositSums sums;
  std::string returned_order;  // the returned order whose leaves are being read
  while (true) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    const std::int64_t status = st->int64(1);
    if (!returned_order.empty() && (status != kRentReturned || st->text_view(0) != returned_order)) {
      sums.end_returned_order();
      returned_order.clear();
    }
    if (status == kRentReturned && returned_order.empty()) returned_order = st->text(0);
    const Json value = leaf_value(st->int64(3), st->value(4));
    add_deposit_leaf(sums, status, st->text_view(2), read_number_or_zero(&value));
  }
  if (!returned_order.empty()) sums.end_returned_order();
  info["depositHoldDate"] = make_json_number(sums.hold);
  info["depositWarrant"] = make_json_number(sums.warrant);
  info["depositCashback"] = make_json_number(sums.cashback);
  return {};
}

}  // namespace mirel
