#pragma once
// A small shop of sales and a return made through the order routes, for the
// sales reports: Mai buys 3 tea (30,000, profit 18,000) on 7 May 2024 02:00
// UTC and gives 2 back at 02:30 (-20,000, profit -12,000); Lan, of the
// contact group 3, buys 2 cakes and a tea (20,000, profit 14,000) on 6 May.
// Tea belongs to the product group "grp" and the category "drinks"; cake
// has neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sale_return_fixture.hpp"

namespace mirel::test {

using Texts = std::vector<std::string>;
inline const Texts kFiveSums = {"totalQuantity", "totalNetAmount", "totalMoneyPay", "totalMoneyRemain",
                                "totalMoneyProfit"};
// The parts one after the other.
inline Texts joined(std::initializer_list<Texts> parts) {
  Texts out;
  for (const Texts& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline const std::string kLanSaleTime = "2024-05-06T02:00:00.000Z";

struct SalesShop : ReturnShop {
  std::string tea = product("Trà", 100, 4000, {{"groupId", "grp"}, {"categoryId", "drinks"}});
  std::string cake = product("Bánh", 100, 1000);
  std::string lan = create_contact({{"fullName", "Lan"}, {"phone", "0912345678"}, {"groupId", 3}});
  TJson mai_sale = sold({line(tea, 3, 10000)});
  TJson mai_return = returned(return_body(mai_sale["orderId"], {give_back(mai_sale["SellLines"][0], 2, 10000)}));
  TJson lan_sale = created(sale(lan, {line(cake, 2, 5000), line(tea, 1, 10000)}, {{"time", kLanSaleTime}}));

  // The answer of a report path, checked to be a success.
  TJson report(const std::string& path) {
    TJson reply = get(path);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << path << " " << reply.dump();
    return reply;
  }
  static std::vector<std::string> keys(const TJson& object) {
    std::vector<std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
  }
  // The values under `key` of each row, as JSON texts.
  static std::vector<std::string> column(const TJson& rows, const char* key) {
    std::vector<std::string> out;
    for (const TJson& row : rows) out.push_back(row.value(key, TJson("?")).dump());
    return out;
  }
};

}  // namespace mirel::test
