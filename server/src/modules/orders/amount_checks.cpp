/*
 * Recomputes an order's money from its lines and compares each stated amount with the result. The
 * line sum comes first because a percentage discount and the net amount both build on it. Reads
 * that yield NaN are deliberate: NaN equals nothing, so an unreadable amount ends as a mismatch.
 */
#include "modules/orders/amount_checks.hpp"

#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The amount a line must carry: its metaInfo.productAmount when one is set,
// else quantity x priceReal.
double expected_line_amount(const Json& line) {
  const Json* meta = member_of(line, "metaInfo");
  const Json* own = meta != nullptr ? member_of(*meta, "productAmount") : nullptr;
  if (own != nullptr && !own->is_null()) return read_number_or_nan(own);
  return number_field(line, "quantity") * number_field(line, "priceReal");
}

Result<double> sum_checked_lines(std::span<const Json> lines) {
  double sum = 0;
  for (const Json& line : lines) {
    const double expected = expected_line_amount(line);
    // Written as a negated equality so that NaN on either side is refused; `!=` would give the
    // same result, but `<` or `>` tests would let it pass.
    if (!(number_field_or_nan(line, "productAmount") == expected)) return fail_code("NOT_MATCH_AMOUNT");
    sum += expected;
  }
  return sum;
}

double order_discount(const Json& body, double line_sum) {
  const double value = number_field_or_nan(body, "discountValue");
  if (read_opt_string_field(body, "discountType") == "$") return value;
  // Multiplied before dividing, which can decide the last bit in an exact comparison: 10 on a line
  // sum of 250 gives 25.
  return value * line_sum / 100;
}

// The fees after the discounts; an order of type 1 carries no transport fee.
double add_fees(Json& body, double net) {
  static const Json kOrderTypeOne = 1;
  if (compare_loose_values(member_of(body, "orderType"), &kOrderTypeOne)) {
    body["transportFee"] = 0;
  } else {
    net += number_field_or_nan(body, "transportFee");
  }
  net += number_field(body, "otherFee");
  net += number_field(body, "moneyVat");
  return net;
}

}  // namespace

Status check_order_amounts(Json& body, std::span<const Json> lines) {
  if (number_field(body, "moneyPay") > number_field(body, "netAmount")) {
    return fail_code("MONEY_PAY_NEED_SMALL_THAN_NET_AMOUNT");
  }
  if (lines.empty()) return fail_code("ZERO_PRODUCT");
  auto line_sum = sum_checked_lines(lines);
  if (!line_sum) return fail(line_sum.error());
  const double discount = order_discount(body, *line_sum);
  if (truthy_field(body, "moneyDiscount") || truthy_field(body, "discountValue")) {
    if (!(number_field(body, "moneyDiscount") == discount)) return fail_code("NOT_MATCH_AMOUNT");
  }
  // Two items at 100 with a 10 percent discount and a transport fee of 15 give 200 - 20 + 15 =
  // 195.
  double net = *line_sum;
  net -= number_field(body, "moneyPromotion");
  net -= discount;
  net -= number_field(body, "moneyRedeem");
  net -= number_field(body, "moneyBirthday");
  net -= number_field(body, "moneyReminder");
  net = add_fees(body, net);
  if (!(number_field_or_nan(body, "productAmount") == *line_sum)) return fail_code("NOT_MATCH_AMOUNT");
  if (!(number_field_or_nan(body, "netAmount") == net)) return fail_code("NOT_MATCH_AMOUNT");
  return {};
}

}  // namespace mirel
