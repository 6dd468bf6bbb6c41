// Placeholders until the kept-excess services land; each refuses.
#include "modules/sell_order/retained_change.hpp"

namespace mirel {

namespace {
// Gives the refusing functions below one shared answer, code INVALID_DATA with the text "not
// built".
ApiError not_built() { return ApiError::code_message("INVALID_DATA", "not built"); }
}  // namespace

// Cannot refuse, because it returns plain Json and not a Result: whatever it is given, the caller
// gets an empty object.
Json read_retained_change(const Json&) { return Json::object(); }
Status save_retained_change(DbConn&, Json&, const Json&) { return std::unexpected(not_built()); }
// Refuses before looking at the body, so a payment with no excess gets the error too and not an
// empty optional.
Result<std::optional<Json>> validate_excess_payment(const Json&, std::optional<std::string_view>, const Json&) {
  return std::unexpected(not_built());
}
Result<Json> validate_keep_excess_as_debt(DbConn&, const Json&, const Json&, const Json&, std::string_view,
                                          const Json&, std::string_view) {
  return std::unexpected(not_built());
}
Result<DebtPaymentPlan> check_expected_debt_payment(DbConn&, const Json&, const Json&, const Json&) {
  return std::unexpected(not_built());
}
Status apply_retained_change(DbConn&, Json&, const Json&, const Json&, std::optional<std::string_view>,
                             const DebtPaymentPlan&) {
  return std::unexpected(not_built());
}
Result<RetainedChangeReversalPlan> check_retained_change_reversal(DbConn&, const Json&) {
  return std::unexpected(not_built());
}
Result<ContactDebtTotals> reverse_retained_change(DbConn&, Json&, std::string_view) {
  return std::unexpected(not_built());
}
Result<std::vector<Json>> select_sell_order_cash_books(DbConn&, const Json&) { return std::unexpected(not_built()); }
// The return type has no room for an error, so a list with entries gives the same empty result as
// an empty one.
std::vector<MoneySourceMovement> negated_money_amounts(const std::vector<Json>&) { return {}; }

}  // namespace mirel
