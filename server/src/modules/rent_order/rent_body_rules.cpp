/*
 * Checks a rent order body in one pass and hands its lines back apart from it.
 * validate_rent_order_body first cuts the body down by the route's table, which is the shared
 * rules plus the route's own, then runs the checks that one table row cannot express, and takes
 * the lines out last. That order matters: the later checks read values whose kind the table has
 * already tested. The tables are compile-time constants, so the spans given out by the accessors
 * stay valid for the whole run.
 */
#include "modules/rent_order/rent_body_rules.hpp"

#include <array>
#include <optional>

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;

constexpr std::size_t kMaxLines = 100;

// The count must match the rows: one row too many does not compile, but one too few leaves an
// empty rule at the end of the table.
constexpr std::array<FieldRule, 33> kBodyRules = {{
    {"enableDelivery", K::BoolLike, true, false},
    {"enableWholeSalePrice", K::BoolLike, true, false},
    {"priceListId", K::WholeNumber, false, false},
    {"addressToShip", K::Object, false, true},
    {"contactId", K::Text, true, false},
    {"employeeId", K::Text, false, true},
    {"discountType", K::Text, false, false},
    {"discountValue", K::Number, false, false},
    {"promotionId", K::Text, false, true},
    {"birthdayId", K::Text, false, true},
    {"reminderId", K::Text, false, true},
    {"productAmount", K::NonNegativeNumber, true, false},
    {"moneyPay", K::NonNegativeNumber, true, false},
    {"moneyFromCustomer", K::NonNegativeNumber, true, false},
    {"moneyDiscount", K::NonNegativeNumber, true, false},
    {"moneyPromotion", K::NonNegativeNumber, true, false},
    {"moneyBirthday", K::NonNegativeNumber, false, false},
    {"moneyReminder", K::NonNegativeNumber, false, false},
    {"netAmount", K::NonNegativeNumber, true, false},
    {"time", K::Time, false, true},
    {"deliveringTime", K::Time, true, true},
    {"orderType", K::WholeNumber, false, false},
    {"transportFee", K::NonNegativeNumber, true, false},
    {"appointmentTime", K::Time, true, true},
    {"note", K::Text, false, true},
    {"noteImages", K::List, false, false},
    {"deskId", K::Number, false, false},
    {"otherFee", K::NonNegativeNumber, false, false},
    {"redeemId", K::Text, false, true},
    {"redeemInfo", K::Object, false, true},
    {"moneyRedeem", K::Number, false, false},
    {"SellLines", K::List, true, false},
    {"extraInfo", K::Object, false, false},
}};

// The shared body rules followed by the route's own.
template <std::size_t N>
constexpr std::array<FieldRule, kBodyRules.size() + N> with_route_rules(const std::array<FieldRule, N>& own) {
  // The route's rules start right after the shared ones: for a creation, typeOfMoneyId lands at
  // index 33 and clientRequestId at 34, in an array of 35.
  std::array<FieldRule, kBodyRules.size() + N> rules{};
  for (std::size_t i = 0; i < kBodyRules.size(); ++i) rules[i] = kBodyRules[i];
  for (std::size_t i = 0; i < N; ++i) rules[kBodyRules.size() + i] = own[i];
  return rules;
}

// The count in angle brackets is needed because it cannot be deduced from a nested braced list.
constexpr auto kUpdateRules = with_route_rules<1>({{{"orderId", K::Text, true, false}}});
constexpr auto kCreateRules =
    with_route_rules<2>({{{"typeOfMoneyId", K::Text, true, false}, {"clientRequestId", K::Text, false, false}}});

constexpr std::array<FieldRule, 7> kExtraInfoRules = {{
    {"internalNote", K::Text, false, false},
    {"alternativeContactName", K::Text, false, false},
    {"depositHoldDate", K::NonNegativeNumber, true, false},
    {"rentDays", K::WholeNumber, false, true},
    {"remindTimeReturn", K::Time, false, true},
    {"remindNote", K::Text, false, true},
    {"moneyCreate", K::Number, false, false},
}};

// This table also decides which keys of a line survive, so a new line field has to be added here,
// with the count raised, before later code can see it.
constexpr std::array<FieldRule, 14> kLineRules = {{
    {"productId", K::Text, false, false},
    {"price", K::NonNegativeNumber, false, false},
    {"priceReal", K::NonNegativeNumber, false, false},
    {"quantity", K::NonNegativeNumber, false, false},
    {"discountType", K::Text, false, false},
    {"discountValue", K::Number, false, false},
    {"productAmount", K::NonNegativeNumber, false, false},
    {"promotionId", K::Text, false, true},
    {"promotionType", K::Text, false, true},
    {"promotionValue", K::Number, false, true},
    {"note", K::Text, false, true},
    {"localComboId", K::Text, false, true},
    {"toppingRootId", K::Text, false, true},
    {"toppingValue", K::Number, false, false},
}};

// Strictly the JSON boolean true: an absent key, null, 1 or the text "true" gives false.
bool is_true(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// An absent orderType passes. One that reads as 0 falls below the range and is refused, as 4 is.
bool order_type_allowed(const Json& body) {
  const Json* type = member_of(body, "orderType");
  if (type == nullptr) return true;
  const std::int64_t whole = read_integer_or_zero(type);
  return whole >= 1 && whole <= 3;
}

// A non-null rentDays (a whole number by its rule) must be at least 1.
bool rent_days_allowed(const Json& extra) {
  const Json* days = member_of(extra, "rentDays");
  if (days == nullptr || days->is_null()) return true;
  // A number that does not read is refused like one below 1: 0 fails, 1 passes.
  const std::optional<double> value = read_rule_number(*days);
  return value && *value >= 1;
}

Status check_extra_info(const Json& body) {
  const Json* extra = get_object_field(body, "extraInfo");
  if (extra == nullptr) return {};
  if (auto checked = check_fields(*extra, kExtraInfoRules); !checked) return checked;
  if (!rent_days_allowed(*extra)) return fail_code("validate");
  return {};
}

// One bad line refuses the whole list. An empty list passes and gives no lines; the order of the
// lines is kept.
Result<std::vector<Json>> take_checked_lines(Json& body) {
  auto found = body.find("SellLines");
  if (found == body.end()) return fail_code("validate");
  // The list is moved out before the erase, which destroys the element and invalidates the
  // iterator. From here on a refusal leaves the body without SellLines.
  Json list = std::move(*found);
  body.erase(found);
  if (!list.is_array() || list.size() > kMaxLines) return fail_code("validate");
  std::vector<Json> lines;
  for (Json& line : list) {
    if (!line.is_object()) return fail_code("validate");
    if (auto checked = trim_and_check_fields(line, kLineRules); !checked) return fail(checked.error());
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

// Two returns, since the arrays differ in type (34 and 35 rules) and a conditional expression
// could not join them.
std::span<const FieldRule> rent_order_body_rules(bool is_update) {
  if (is_update) return kUpdateRules;
  return kCreateRules;
}

std::span<const FieldRule> rent_extra_info_rules() { return kExtraInfoRules; }
std::span<const FieldRule> rent_line_rules() { return kLineRules; }

Result<std::vector<Json>> validate_rent_order_body(Json& body, bool is_update) {
  if (auto checked = trim_and_check_fields(body, rent_order_body_rules(is_update)); !checked)
    return fail(checked.error());
  // Asks for the key alone, so an addressToShip of null meets this test.
  if (is_true(member_of(body, "enableDelivery")) && !body.contains("addressToShip")) return fail_code("validate");
  if (!order_type_allowed(body)) return fail_code("validate");
  if (auto checked = check_extra_info(body); !checked) return fail(checked.error());
  // Comes last because it removes SellLines: a refusal by one of the checks on delivery, orderType
  // or extraInfo leaves the list in the body.
  return take_checked_lines(body);
}

}  // namespace mirel
