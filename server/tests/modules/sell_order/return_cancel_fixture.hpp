#pragma once
// A shop with a stock-tracked product, a sold order and return orders of it
// seeded as the return writer and the money books leave them: the return
// (kind -1, status 7), its line, its refund cash entry and its debt entry.
#include <gtest/gtest.h>

#include <string>

#include "status_fixture.hpp"

namespace mirel::test {

inline constexpr const char* kSeededReturnTime = "2024-03-01T00:00:00.000Z";
inline constexpr const char* kReturnCash = "cash";

struct ReturnCancelShop : StatusShop {
  std::string shirt = product({{"productName", "Áo"},
                               {"classifyId", "C1"},
                               {"ratioToBaseUnit", 1},
                               {"type", 1},
                               {"enableInventory", true},
                               {"noInventory", 10},
                               {"unitId", 0},
                               {"units", {{{"id", 0}, {"label", "Cái"}, {"ratio", 1}}}}});
  std::string sold = order(5, {{"returnLevel", 1}, {"orderCode", "HD-1"}});

  ReturnCancelShop() { set("Shops", "shopId", session.shopId, {{"mapSourceMoney", {{kReturnCash, 500000}}}}); }

  // A standing return of `quantity` shirts at 1000 against the sold order,
  // refunded in cash; `fields` override the return's own columns.
  std::string return_order(double quantity, const Json& fields = Json::object()) {
    Json record = {
        {"kindOfOrder", -1},   {"statusOfOrder", 7},  {"contactId", customer},        {"parentId", sold},
        {"time", kSeededReturnTime}, {"orderCode", "HT-1"}, {"netAmount", quantity * 1000}, {"moneyPay", quantity * 1000}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    const std::string id = seed_order(record);
    seed_line(id, {{"productId", shirt},
                   {"quantity", quantity},
                   {"classifyId", "C1"},
                   {"ratioToBaseUnit", 1},
                   {"priceCost", 1000},
                   {"ingredientsMap", Json::object()},
                   {"kindOfOrder", -1},
                   {"orderStatus", 7},
                   {"contactId", customer},
                   {"time", kSeededReturnTime}});
    return_book("CashBooks", id, {{"type", 2}, {"amount", quantity * 1000}, {"typeOfMoneyId", kReturnCash}});
    return_book("PayBooks", id, {{"contactId", customer}, {"type", 1}, {"amount", 0}, {"paid", 0}});
    return id;
  }
  void return_book(const char* table, const std::string& id, Json fields) {
    fields["referFromName"] = "Return_Order";
    book(table, id, fields);
  }
  double money_in(const char* source) {
    const Json map = shop()["mapSourceMoney"];
    return map.contains(source) ? map[source].get<double>() : 0;
  }
  double stock() { return number_of(row("Products", shirt), "noInventory"); }
  double return_level() { return number_of(order_row(sold), "returnLevel"); }
};

}  // namespace mirel::test
