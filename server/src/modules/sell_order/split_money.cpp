/*
 * Shares the money of one order between two new ones and checks the result against the cash
 * receipts. divide_split_money sets fees, discount and net amounts first, because order 1's net
 * decides how much of the paid money it may keep. divide_payments then hands out the payments when
 * that net is too small for them all. check_split_pays_match_receipts takes the payments so
 * divided and reads the receipts of the old order.
 */
#include "modules/sell_order/split_money.hpp"

#include <algorithm>
#include <tuple>

#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

void add_money_type(Json& types, const Json& payment) {
  push_back_if_absent(types, field_or_null(payment, "typeOfMoneyId"));
}

// A copy of a payment that carries only `amount` of it.
Json payment_share(const Json& payment, double amount) {
  // The copy keeps every other field, so both halves of a cut payment can still be matched to the
  // receipt of the original.
  Json copy = payment;
  copy["amount"] = make_json_number(amount);
  copy["moneyFromCustomer"] = make_json_number(amount);
  return copy;
}

// Fills order 1 up to its net amount in the payments' order.
SplitPayments divide_payments(const std::vector<Json>& pays, double net1, Json& order1, Json& order2) {
  SplitPayments out;
  Json types1 = Json::array();
  Json types2 = Json::array();
  double r = net1;
  // With a net of 100 and payments of 60 and 70, the first goes whole to order 1 (r is 40) and the
  // second is cut into 40 and 30. After that r is -30, so the following payments go whole to order
  // 2.
  for (const Json& pay : pays) {
    const double a = number_field(pay, "amount");
    if (r >= a) {
      out.pays1.push_back(pay);
      add_money_type(types1, pay);
    } else if (r > 0) {
      out.pays1.push_back(payment_share(pay, r));
      out.pays2.push_back(payment_share(pay, a - r));
      add_money_type(types1, pay);
      add_money_type(types2, pay);
    } else {
      out.pays2.push_back(pay);
      add_money_type(types2, pay);
    }
    r -= a;
  }
  order1["typeOfMoneyIds"] = std::move(types1);
  order2["typeOfMoneyIds"] = std::move(types2);
  return out;
}

}  // namespace

SplitPayments divide_split_money(const Json& old_order, double total1, double total2, Json& order1, Json& order2) {
  for (const char* fee : {"transportFee", "otherFee"}) {
    const Json* value = member_of(old_order, fee);
    order1[fee] = value != nullptr ? *value : Json(0);
    order2[fee] = 0;
  }
  // A discount of 130 on a total 1 of 100 gives 100 to order 1 and 30 to order 2; a discount of 80
  // stays wholly on order 1.
  const double discount = number_field(old_order, "moneyDiscount");
  const double d1 = discount <= total1 ? discount : total1;
  const double d2 = total1 >= discount ? 0.0 : discount - total1;
  // The discount share is capped at the product total, so it never eats into the fees: 100 of
  // goods, 20 of fees and a discount of 130 leave a net of 20.
  const double net1 = total1 + number_field(order1, "transportFee") + number_field(order1, "otherFee") - d1;
  const double net2 = total2 - d2;
  // The tuples hold pointers, so the writes reach the callers' orders although the tuples are
  // copies. Each share is a fixed sum, hence "$" whatever discountType the old order had.
  for (auto [order, total, d, net] : {std::tuple{&order1, total1, d1, net1}, std::tuple{&order2, total2, d2, net2}}) {
    (*order)["productAmount"] = make_json_number(total);
    (*order)["discountType"] = "$";
    (*order)["discountValue"] = make_json_number(d);
    (*order)["moneyDiscount"] = make_json_number(d);
    (*order)["netAmount"] = make_json_number(net);
  }
  const double paid = number_field(old_order, "moneyPay");
  const std::vector<Json> pays = read_object_list(member_of(old_order, "OrderPays"));
  // Equality belongs here: a net exactly as large as the paid money needs no cut, and order 2
  // starts unpaid.
  if (net1 >= paid) {
    order1["moneyPay"] = order1["moneyFromCustomer"] = make_json_number(paid);
    order2["moneyPay"] = order2["moneyFromCustomer"] = 0;
    order1["typeOfMoneyId"] = clone_field_value(old_order, "typeOfMoneyId");
    order1["typeOfMoneyIds"] = json_value_or_default(member_of(old_order, "typeOfMoneyIds"), Json::array());
    return SplitPayments{pays, {}};
  }
  order1["moneyPay"] = order1["moneyFromCustomer"] = make_json_number(net1);
  order2["moneyPay"] = order2["moneyFromCustomer"] = make_json_number(paid - net1);
  return divide_payments(pays, net1, order1, order2);
}

// Each receipt is drawn down by the payments it matches. A payment of 70 cut into 40 and 30 takes
// both parts from the same receipt of 70, leaving 0.
Status check_split_pays_match_receipts(DbConn& conn, std::string_view shop_id, std::string_view old_order_id,
                                       const SplitPayments& pays) {
  auto rows = select_cash_books_by_refer(conn, shop_id, old_order_id, kReferSellOrder);
  if (!rows) return fail(rows.error());
  // Points into rows, which must stay alive and unchanged while the receipts are in use.
  struct Receipt {
    const Json* row;
    double remaining;
  };
  std::vector<Receipt> receipts;
  for (const Json& row : *rows)
    if (integer_field(row, "type") == kCashReceipt) receipts.push_back({&row, number_field(row, "amount")});
  for (const std::vector<Json>* list : {&pays.pays1, &pays.pays2})
    for (const Json& pay : *list) {
      double left = number_field(pay, "amount");
      for (Receipt& receipt : receipts) {
        // A negative amount also stops here, with left not zero, and is refused below.
        if (!(left > 0)) break;
        if (!(receipt.remaining > 0) || !split_payment_matches_receipt(pay, *receipt.row)) continue;
        const double taken = std::min(left, receipt.remaining);
        receipt.remaining -= taken;
        left -= taken;
      }
      if (left != 0) return fail(split_payment_mismatch_error());
    }
  // Money received that no payment accounts for is refused too.
  for (const Receipt& receipt : receipts)
    if (receipt.remaining != 0) return fail(split_payment_mismatch_error());
  return {};
}

}  // namespace mirel
