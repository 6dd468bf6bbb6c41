/*
 * Keeps a shop's money-source balances and the shift lines that record their changes. Callers may
 * first merge changes per source with add_source_sum, then apply them with add_to_source_balances
 * and log them with record_shift_lines, which finds the open shift itself. Balances and lines are
 * written by separate calls, so keeping them in agreement is up to the caller and its transaction.
 */
#include "modules/money/money_sources.hpp"

#include <algorithm>

#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

// With sums a: 100 and b: 50, adding -30 to a gives a: 70, b: 50, in the same order.
void add_source_sum(std::vector<SourceSum>& sums, std::string key, double amount) {
  auto it = std::find_if(sums.begin(), sums.end(), [&](const SourceSum& s) { return s.key == key; });
  if (it == sums.end())
    sums.push_back(SourceSum{std::move(key), amount});
  else
    it->amount += amount;
}

Result<bool> add_to_source_balances(DbConn& conn, std::string_view shop_id, std::span<const SourceSum> sums) {
  const Json shop_key = std::string(shop_id);
  auto rows = select_rows(conn, "Shops",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", shop_key)},
                                     .columns = std::vector<FieldName>{"mapSourceMoney"}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return false;
  Json balances = rows->front().value("mapSourceMoney", Json());
  if (!balances.is_object()) balances = Json::object();
  // Each sum reads the map as the earlier ones left it, so a repeated key adds up: from 100, sums
  // of +50 and -20 on one key give 150, then 130.
  for (const SourceSum& sum : sums) {
    auto it = balances.find(sum.key);
    const double current = it == balances.end() ? 0.0 : read_json_f64(*it);
    balances[sum.key] = make_json_number(current + sum.amount);
  }
  Json changes = Json::object();
  changes["mapSourceMoney"] = std::move(balances);
  auto updated = update_rows(conn, "Shops", changes, {StoreFilter::Eq("shopId", shop_key)});
  if (!updated) return fail(updated.error());
  return true;
}

Result<std::optional<std::string>> find_open_shift(DbConn& conn, std::string_view shop_id,
                                                   std::string_view employee_id) {
  // A null isClosed needs its own filter, since an SQL equality with false does not match null.
  // Descending createdAt with a limit of 1 picks the newest shift.
  auto shifts = select_rows(
      conn, "Shifts",
      StoreQuery{.limit = 1,
                 .filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                             StoreFilter::Eq("employeeId", std::string(employee_id)),
                             StoreFilter::Or({StoreFilter::Eq("isClosed", false), StoreFilter::IsNull("isClosed")})},
                 .order = {{"createdAt", true}}});
  if (!shifts) return fail(shifts.error());
  if (shifts->empty()) return std::optional<std::string>();
  auto id = shifts->front().find("shiftId");
  if (id == shifts->front().end() || !id->is_string()) return std::optional<std::string>();
  return std::optional<std::string>(id->get<std::string>());
}

Status record_shift_lines(DbConn& conn, std::string_view shop_id, std::string_view employee_id, std::string_view action,
                          std::span<const ShiftLineDraft> lines) {
  // No employee and no open shift both count as success, so balance changes made earlier stand
  // without shift lines. The shift is looked up once, which puts all lines of a call into the same
  // one.
  if (employee_id.empty()) return {};
  auto shift = find_open_shift(conn, shop_id, employee_id);
  if (!shift) return fail(shift.error());
  if (!*shift) return {};
  for (const ShiftLineDraft& draft : lines) {
    Json line = Json::object();
    line["action"] = std::string(action);
    line["amount"] = draft.amount;
    line["typeOfMoneyId"] = draft.typeOfMoneyId;
    line["shiftId"] = **shift;
    line["shopId"] = std::string(shop_id);
    if (auto inserted = insert_row_only(conn, "ShiftLines", line); !inserted) return fail(inserted.error());
  }
  return {};
}

}  // namespace mirel
