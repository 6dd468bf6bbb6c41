#pragma once
// A shop with a customer and stock-tracked products for the return routes:
// completed counter sales made through the create route, and builders of
// return bodies whose amounts add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_create_fixture.hpp"

namespace mirel::test {

// Half an hour after the sales of the create fixture were received.
inline const std::string kReturnTime = "2024-05-07T02:30:00.000Z";

struct ReturnShop : CreateShop {
  std::string customer = create_contact({{"fullName", "Chị Mai"}, {"phone", "0987654321"}});

  // A completed counter sale of the customer (its stored order).
  TJson sold(const std::vector<TJson>& lines) { return created(sale(customer, lines)); }

  // A return line giving back `quantity` of a sold line at `price` each.
  static TJson give_back(const TJson& sold_line, double quantity, double price) {
    return {{"parentLineId", sold_line["orderLineId"]},
            {"productId", sold_line["productId"]},
            {"productAmount", quantity * price},
            {"priceReal", price},
            {"quantity", quantity}};
  }
  // A return line of a free return.
  static TJson free_line(const std::string& product_id, double quantity, double price) {
    return {
        {"productId", product_id}, {"productAmount", quantity * price}, {"priceReal", price}, {"quantity", quantity}};
  }

  // A return paid back in full in cash: productAmount, netAmount and moneyPay
  // the line sum.
  static TJson return_body(const TJson& parent_id, const std::vector<TJson>& lines,
                           const TJson& extra = TJson::object()) {
    double sum = 0;
    for (const TJson& l : lines) sum += l["productAmount"].get<double>();
    TJson body = {{"productAmount", sum},        {"netAmount", sum},    {"moneyPay", sum},       {"otherFee", 0},
                  {"typeOfMoneyId", kCashMoney}, {"time", kReturnTime}, {"parentId", parent_id}, {"SellLines", lines}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return body;
  }

  TJson create_return(const TJson& body) { return post("/returnOrder/create", body); }
  // The new return order of a successful create (a failure is reported).
  TJson returned(const TJson& body) {
    TJson answer = create_return(body);
    EXPECT_TRUE(ok(answer)) << answer.dump();
    return ok(answer) ? answer["returnOrder"] : TJson::object();
  }
  TJson return_data(const std::string& parent_id) { return get("/returnOrder/loadDataReturn?parentId=" + parent_id); }
};

}  // namespace mirel::test
