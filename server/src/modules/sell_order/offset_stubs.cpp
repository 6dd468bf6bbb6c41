// Placeholders until the counter-offset services land; each refuses.
#include "modules/sell_order/pos_offset.hpp"

namespace mirel {

namespace {
// The one error shared by the functions here that return a Result or Status; they give it without
// using the connection, so callers leave through their ordinary error branch.
ApiError not_built() { return ApiError::code_message("INVALID_DATA", "not built"); }
}  // namespace

// Gives no conditions at all, not even the shop or contact.
std::vector<StoreFilter> build_offset_debt_filters(std::string_view, std::string_view, bool) { return {}; }
Result<PosDebtOffsetPlan> validate_pos_debt_offset(DbConn&, std::string_view, std::string_view, const Json&, double,
                                                   double, double, bool) {
  return std::unexpected(not_built());
}
// The allocations are ignored, so the map holds no shares.
Json build_offset_map_amount(const std::vector<OffsetAllocation>&) { return Json::object(); }
Status apply_pos_debt_offset(DbConn&, Json&, const Json&, double, const PosDebtOffsetPlan&, const Json&,
                             std::string_view) {
  return std::unexpected(not_built());
}
// An empty object reads the same as an order that carries no offset record.
Json clone_pos_debt_offset(const Json&) { return Json::object(); }
bool is_return_offset(const Json&) { return false; }
Result<PosDebtOffsetReversalPlan> prepare_pos_debt_offset_reversal(DbConn&, const Json&) {
  return std::unexpected(not_built());
}
Result<ContactDebtTotals> apply_pos_debt_offset_reversal(DbConn&, Json&, const Json&,
                                                         const PosDebtOffsetReversalPlan&) {
  return std::unexpected(not_built());
}
// Answers with the sales table whatever the debt's referFromName says, import orders included.
std::string_view source_order_table(const Json&) { return "SellOrders"; }
Result<std::optional<Json>> find_offset_source_order(DbConn&, const Json&) { return std::unexpected(not_built()); }
Status apply_offset_to_source_order(DbConn&, const Json&, double) { return std::unexpected(not_built()); }

}  // namespace mirel
