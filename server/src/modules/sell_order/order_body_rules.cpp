/*
 * Lists the accepted kind of value for the fields of a sell order body, one row per field with a
 * name, a kind and two flags, as data for a checker to apply.
 */
#include "modules/sell_order/order_body_rules.hpp"

namespace mirel {

// Builds a new list on each call, so a caller may change its copy without affecting others.
std::vector<FieldRule> sell_order_body_rules() {
  using K = FieldKind;
  // Kinds differ between similar fields: moneyRedeem and discountValue are plain numbers while the
  // other money fields are non-negative, and time has a not-in-future kind that appointmentTime
  // lacks. SellLines is described only as a list, with no rules for its items.
  return {
      {"enableWholeSalePrice", K::BoolLike, true, false},
      {"priceListId", K::WholeNumber, false, false},
      {"addressToShip", K::Object, false, true},
      {"enableDelivery", K::BoolLike, false, false},
      {"contactId", K::Text, true, false},
      {"discountType", K::Text, false, false},
      {"discountValue", K::Number, false, false},
      {"promotionId", K::Text, false, true},
      {"birthdayId", K::Text, false, true},
      {"reminderId", K::Text, false, true},
      {"moneyPromotion", K::NonNegativeNumber, true, false},
      {"moneyDiscount", K::NonNegativeNumber, true, false},
      {"moneyBirthday", K::NonNegativeNumber, false, false},
      {"moneyReminder", K::NonNegativeNumber, false, false},
      {"productAmount", K::NonNegativeNumber, true, false},
      {"netAmount", K::NonNegativeNumber, true, false},
      {"time", K::NotFutureTimeWithMessage, true, false},
      {"transportFee", K::NonNegativeNumber, true, false},
      {"otherFee", K::NonNegativeNumber, false, false},
      {"moneyVat", K::NonNegativeNumber, false, false},
      {"appointmentTime", K::Time, false, true},
      {"note", K::Text, false, true},
      {"noteImages", K::List, false, false},
      {"redeemId", K::Text, false, true},
      {"redeemInfo", K::Object, false, true},
      {"moneyRedeem", K::Number, false, false},
      {"SellLines", K::List, true, false},
      {"extraInfo", K::Object, false, false},
      {"employeeId", K::Text, false, true},
  };
}

}  // namespace mirel
