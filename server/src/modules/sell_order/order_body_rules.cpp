#include "modules/sell_order/order_body_rules.hpp"

namespace mirel {

std::vector<OrderFieldRule> sell_order_body_rules() {
  using K = OrderFieldKind;
  return {
      {"enableWholeSalePrice", K::Boolean, true, false},
      {"priceListId", K::Whole, false, false},
      {"addressToShip", K::Object, false, true},
      {"enableDelivery", K::Boolean, false, false},
      {"contactId", K::Text, true, false},
      {"discountType", K::Text, false, false},
      {"discountValue", K::Number, false, false},
      {"promotionId", K::Text, false, true},
      {"birthdayId", K::Text, false, true},
      {"reminderId", K::Text, false, true},
      {"moneyPromotion", K::NonNegative, true, false},
      {"moneyDiscount", K::NonNegative, true, false},
      {"moneyBirthday", K::NonNegative, false, false},
      {"moneyReminder", K::NonNegative, false, false},
      {"productAmount", K::NonNegative, true, false},
      {"netAmount", K::NonNegative, true, false},
      {"time", K::NotFutureTime, true, false},
      {"transportFee", K::NonNegative, true, false},
      {"otherFee", K::NonNegative, false, false},
      {"moneyVat", K::NonNegative, false, false},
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
