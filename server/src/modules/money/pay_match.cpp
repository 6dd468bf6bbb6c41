/*
 * Finds, for each order debt a payment settled, the order's own payment record that mirrors it.
 * Candidates must agree in time and in rounded share, and createdAt decides between several. One
 * debt without a clear match fails the whole check, so callers get a complete map or an error.
 */
#include "modules/money/order_books.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/events/refer_names.hpp"
#include "modules/orders/order_pays.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The single latest createdAt among the candidates; none when one has no
// createdAt or two share the latest.
const Json* latest_created(const std::vector<const Json*>& candidates) {
  const Json* latest = nullptr;
  std::int64_t best = 0;
  bool tie = false;
  for (const Json* candidate : candidates) {
    auto created = instant_field(*candidate, "createdAt");
    if (!created) return nullptr;
    // A strictly newer entry clears an earlier tie: createdAt 5, 5, 7 picks the 7, while 5, 7, 7
    // yields none.
    if (latest == nullptr || *created > best) {
      latest = candidate;
      best = *created;
      tie = false;
    } else if (*created == best) {
      tie = true;
    }
  }
  return tie ? nullptr : latest;
}

// Expects share already rounded to six decimals, as only the pay's amount is rounded here. The
// result points into pays and is valid only while that vector lives.
const Json* match_order_pay(const std::vector<Json>& pays, std::optional<std::int64_t> paid_at, double share) {
  std::vector<const Json*> candidates;
  for (const Json& pay : pays)
    if (instant_field(pay, "time") == paid_at && round6(number_field(pay, "amount")) == share)
      candidates.push_back(&pay);
  if (candidates.empty()) return nullptr;
  if (candidates.size() == 1) return candidates.front();
  return latest_created(candidates);
}

}  // namespace

Json OrderPayMatch::to_json() const { return Json{{"payment", payment}, {"payments", payments}}; }

Result<Json> check_order_pays_match_pay_books(DbConn& conn, const Json& payment, const Json& related) {
  Json result = Json::object();
  if (!payment.is_object()) return result;
  const auto paid_at = instant_field(payment, "time");
  const Json* shares = member_of(payment, "mapAmount");
  for (const std::string& id : read_string_list(member_of(payment, "payForIds"))) {
    const Json* debt = member_of(related, id);
    if (debt == nullptr || !debt->is_object()) return fail(make_invalid_data_error(kMissingRelatedDebtMessage));
    // Debts of other documents have no order payment to compare, so they are skipped and get no
    // entry in the result.
    if (!is_order_document(read_string_field(*debt, "referFromName"))) continue;
    auto pays = select_order_pays_by_time(conn, read_string_field(*debt, "referFromId"));
    if (!pays) return fail(pays.error());
    const double share = round6(read_number_or_zero(shares != nullptr ? member_of(*shares, id) : nullptr));
    const Json* match = match_order_pay(*pays, paid_at, share);
    if (match == nullptr) return fail(make_invalid_data_error(kOrderPayMismatchMessage));
    // Keyed by the debt's id; holds the match together with all payments of that order.
    result[id] = OrderPayMatch{*match, Json(*pays)}.to_json();
  }
  return result;
}

}  // namespace mirel
