#pragma once
// What the tests of returns read back from a shop of the create fixture:
// orders' tax lines summed per product and roles (and rate pair), the
// taxes those lines come to, the quarter's figures of the tax overview, and
// the cancel of a return paid back in cash.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sale_return_fixture.hpp"

namespace mirel::test {

// Per "product money stock" (a role not played written "-"), with " vat/tncn"
// when the rates are asked for: the quantity and the money.
using Books = std::map<std::string, std::pair<double, double>>;

// A quarter's revenue and its two taxes.
struct QuarterTaxes {
  double revenue = 0, vat = 0, tncn = 0;
};

inline std::string rate_pair_text(const Json& row) {
  char text[64];
  std::snprintf(text, sizeof text, " %g/%g", number_of(row, "vatRate"), number_of(row, "tncnRate"));
  return text;
}

// The tax lines of the orders summed per key; keys that sum to nothing are
// left out.
inline Books books_of(CreateShop& shop, const std::vector<std::string>& orders, bool with_rates = false) {
  Books out;
  for (const std::string& order : orders)
    for (const Json& r : shop.rows("TaxLines", {StoreFilter::Eq("referFromId", order)})) {
      std::string key = r.value("productId", "") + (r.value("taxMoney", 0) ? " money" : " -") +
                        (r.value("taxStock", 0) ? " stock" : " -");
      if (with_rates) key += rate_pair_text(r);
      out[key].first += number_of(r, "quantity");
      out[key].second += number_of(r, "netAmount");
    }
  std::erase_if(out, [](const auto& entry) { return entry.second == std::pair{0.0, 0.0}; });
  return out;
}

// Every quantity and amount of the books times `factor`.
inline Books scaled(Books books, double factor) {
  for (auto& [key, sums] : books) sums = {sums.first * factor, sums.second * factor};
  return books;
}

// The taxes of the orders' revenue lines at the rates they carry: a recount
// of what the tax overview sums.
inline QuarterTaxes taxes_of(CreateShop& shop, const std::vector<std::string>& orders) {
  QuarterTaxes out;
  for (const std::string& order : orders)
    for (const Json& r : shop.rows("TaxLines", {StoreFilter::Eq("referFromId", order)})) {
      if (!r.value("taxMoney", 0)) continue;
      const double net = number_of(r, "netAmount");
      out.revenue += net;
      out.vat += net * number_of(r, "vatRate") / 100;
      out.tncn += net * number_of(r, "tncnRate") / 100;
    }
  return out;
}

// GET overviewTax of 2024-Q2, the create fixture's quarter (a shop without
// quarter settings is taxed on its revenue).
inline QuarterTaxes quarter_taxes(CreateShop& shop) {
  const TJson overview = shop.get("/accounting/overviewTax?taxTimeKey=2024-Q2");
  EXPECT_TRUE(ok(overview)) << overview.dump();
  const TJson& data = overview["data"];
  return {data.value("revenue", -1.0), data.value("vatAmount", -1.0), data.value("tncnAmount", -1.0)};
}

inline void expect_taxes(const QuarterTaxes& got, const QuarterTaxes& want, const std::string& what) {
  EXPECT_NEAR(got.revenue, want.revenue, 1e-6) << what;
  EXPECT_NEAR(got.vat, want.vat, 1e-6) << what;
  EXPECT_NEAR(got.tncn, want.tncn, 1e-6) << what;
}

inline QuarterTaxes times(const QuarterTaxes& taxes, double factor) {
  return {taxes.revenue * factor, taxes.vat * factor, taxes.tncn * factor};
}

// A return of `quantity` of each line of the parent at the line's unit
// price, paid back in full in cash: the new return's id.
inline std::string give_back_each(CreateShop& shop, const std::string& parent_id, double quantity) {
  std::vector<TJson> lines;
  for (const Json& line : shop.lines_of(parent_id))
    lines.push_back(ReturnShop::give_back(to_tjson(line), quantity,
                                          number_of(line, "netAmount") / number_of(line, "quantity")));
  const TJson answer = shop.post("/returnOrder/create", ReturnShop::return_body(parent_id, lines));
  EXPECT_TRUE(ok(answer)) << answer.dump();
  return ok(answer) ? answer["returnOrder"].value("orderId", "") : "";
}

// POST /returnOrder/cancel of a return, its refund taken back in cash.
inline void cancel_return(CreateShop& shop, const std::string& return_id) {
  const double paid = number_of(shop.order_row(return_id), "moneyPay");
  const TJson answer =
      shop.post("/returnOrder/cancel", {{"orderId", return_id}, {"typeOfMoneyId", kCashMoney}, {"moneyPay", paid}});
  EXPECT_TRUE(ok(answer)) << answer.dump();
}

}  // namespace mirel::test
