// Plans a counter offset against the contact's open debts: checks the amounts,
// takes the debts dated up to the order oldest first, and explains a refusal
// when the debt that would cover it only arose after the order.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "modules/money/book_kinds.hpp"
#include "modules/sell_order/pos_offset.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

constexpr const char* kBadAmount = "Số tiền cấn trừ không hợp lệ.";
constexpr const char* kAboveDue = "Số tiền cấn trừ vượt quá số tiền cần thanh toán.";
constexpr const char* kNotEnoughDebt = "Công nợ hiện tại không đủ để cấn trừ.";
// UTC+7, the shops' wall clock, in milliseconds.

ApiError invalid(const char* message) { return make_invalid_data_error(message); }

bool is_usable_amount(double value) { return std::isfinite(value) && !(value < 0); }

// A debt's open remainder, rounded; refused when it is not a usable amount.
Result<double> debt_remain(const Json& debt) {
  const double remain = number_field(debt, "remain");
  if (!is_usable_amount(remain)) return fail(invalid(kBadAmount));
  return round6(remain);
}

std::vector<StoreFilter> debts_around(std::string_view shop_id, std::string_view contact_id, bool is_return,
                                      StoreFilter time_condition) {
  std::vector<StoreFilter> filters = build_offset_debt_filters(shop_id, contact_id, is_return);
  filters.push_back(std::move(time_condition));
  return filters;
}

// "HH:MM DD/MM/YYYY" of a time text in the shops' wall clock.
std::string local_minute_text(const Json& time) {
  const std::string iso = millis_to_iso_text(time_value_to_millis(time).value_or(0) + kLocalOffsetMillis);
  return iso.substr(11, 5) + " " + iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// The refusal of an offset above the debts dated up to the order: names the
// first later debt's time when there is one.
ApiError later_debt_refusal(DbConn& conn, std::string_view shop_id, std::string_view contact_id, const Json& order_time,
                            bool is_return) {
  auto later = select_rows(
      conn, "PayBooks",
      StoreQuery{.limit = 1,
                 .filters = debts_around(shop_id, contact_id, is_return, StoreFilter::Gt("time", order_time)),
                 .order = {{"time"}}});
  if (!later) return later.error();
  if (later->empty()) return invalid(kNotEnoughDebt);
  return make_invalid_data_error(
      "Khoản nợ phát sinh sau đơn hàng nên không thể cấn trừ, hãy tạo đơn có thời gian sau " +
      local_minute_text(field_or_null(later->front(), "time")) + " để có thể cấn trừ nợ.");
}

// Shares of the offset, oldest debt first.
Result<std::vector<OffsetAllocation>> allocate_offset(const std::vector<Json>& debts, double offset_amount) {
  std::vector<OffsetAllocation> allocations;
  double left = offset_amount;
  for (std::size_t i = 0; i < debts.size() && left > 0; ++i) {
    auto remain = debt_remain(debts[i]);
    if (!remain) return fail(remain.error());
    const double take = round6(std::min(left, *remain));
    if (take > 0) allocations.push_back({format_json_scalar(field_or_null(debts[i], "payBookId")).value_or(""), take});
    left = round6(left - take);
  }
  return allocations;
}

// Every debt that gets a share must still have the order it came from.
Status check_used_debt_sources(DbConn& conn, const std::vector<Json>& debts,
                               const std::vector<OffsetAllocation>& allocations) {
  for (const Json& debt : debts) {
    const std::string id = format_json_scalar(field_or_null(debt, "payBookId")).value_or("");
    const bool used =
        std::ranges::any_of(allocations, [&](const OffsetAllocation& a) { return a.payBookId == id && a.amount != 0; });
    if (!used) continue;
    if (auto source = find_offset_source_order(conn, debt); !source) return fail(source.error());
  }
  return {};
}

}  // namespace

std::vector<StoreFilter> build_offset_debt_filters(std::string_view shop_id, std::string_view contact_id,
                                                   bool is_return) {
  return {StoreFilter::Eq("shopId", std::string(shop_id)),
          StoreFilter::Eq("contactId", std::string(contact_id)),
          StoreFilter::Eq("type", is_return ? kContactOwesShop : kShopOwesContact),
          StoreFilter::Eq("aliveStatus", kAlive),
          StoreFilter::Gt("remain", 0.000001),
          StoreFilter::Or({StoreFilter::IsNull("referFromName"),
                           StoreFilter::In("referFromName", {kReferImportOrder, kReferReturnOrder, kReferSellOrder})})};
}

Result<PosDebtOffsetPlan> validate_pos_debt_offset(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                                   const Json& order_time, double net_amount, double money_pay,
                                                   double offset_amount, bool is_return) {
  auto debts = select_rows(
      conn, "PayBooks",
      StoreQuery{.filters = debts_around(shop_id, contact_id, is_return, StoreFilter::Le("time", order_time)),
                 .order = {{"time"}, {"createdAt"}, {"payBookId"}}});
  if (!debts) return fail(debts.error());
  for (double amount : {net_amount, money_pay, offset_amount}) {
    if (!is_usable_amount(amount)) return fail(invalid(kBadAmount));
  }
  PosDebtOffsetPlan plan;
  plan.isReturn = is_return;
  plan.offsetAmount = round6(offset_amount);
  plan.amountDue = round6(round6(net_amount) - round6(money_pay));
  if (plan.offsetAmount <= 0 || plan.offsetAmount > plan.amountDue) return fail(invalid(kAboveDue));
  double available = 0;
  for (const Json& debt : *debts) {
    auto remain = debt_remain(debt);
    if (!remain) return fail(remain.error());
    available = round6(available + *remain);
  }
  if (plan.offsetAmount > available) return fail(later_debt_refusal(conn, shop_id, contact_id, order_time, is_return));
  auto allocations = allocate_offset(*debts, plan.offsetAmount);
  if (!allocations) return fail(allocations.error());
  plan.allocations = std::move(*allocations);
  plan.remainingDue = round6(plan.amountDue - plan.offsetAmount);
  if (auto sources = check_used_debt_sources(conn, *debts, plan.allocations); !sources) return fail(sources.error());
  plan.debts = std::move(*debts);
  return plan;
}

}  // namespace mirel
