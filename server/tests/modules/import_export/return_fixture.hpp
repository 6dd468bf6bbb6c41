#pragma once
// A served shop for the return-to-supplier tests: two stock-kept products,
// a supplier, import orders received through the routes, and a builder of
// return bodies whose amounts add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.hpp"

namespace mirel::test {

inline constexpr const char* kSupplierReturnCreate = "/returnImport/create";
inline constexpr const char* kSupplierReturnDelete = "/returnImport/delete";

// One line of a return: the product, the import order line it comes from
// (empty for none), its quantity and cost price.
struct SupplierReturnLine {
  std::string productId;
  std::string parentLineId;
  double quantity;
  double priceCost;
};

struct SupplierReturnShop : ImportShop {
  std::string beer, rice, supplier;

  SupplierReturnShop() {
    beer = add_product("Bia");
    rice = add_product("Gạo");
    supplier = add_supplier("Nhà cung cấp", "0900000091");
  }

  // An import order of the lines from the supplier, received (status 1).
  std::string received_order(const std::vector<LineSpec>& lines) {
    const std::string id = create_order(order_body(supplier, lines))["orderId"];
    const TJson reply = post("/importOrder/order/updateStatus", {{"orderId", id}, {"status", 1}});
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return id;
  }
  std::string line_of(const std::string& order_id, const std::string& product) {
    auto lines = rows("ImportLines", {StoreFilter::Eq("orderId", order_id), StoreFilter::Eq("productId", product)});
    return lines.empty() ? std::string() : lines.front()["lineId"].get<std::string>();
  }

  // A body whose amounts add up: netAmount = productAmount - fee, each
  // line's netAmount its share.
  TJson return_body(const std::string& parent, const std::vector<SupplierReturnLine>& lines, double fee = 0,
                    double money_pay = 0) {
    double total = 0;
    for (const SupplierReturnLine& line : lines) total += line.quantity * line.priceCost;
    TJson list = TJson::array();
    for (const SupplierReturnLine& line : lines) {
      const double amount = line.quantity * line.priceCost;
      TJson row = {{"productId", line.productId},
                   {"quantity", line.quantity},
                   {"priceCost", line.priceCost},
                   {"productAmount", amount},
                   {"netAmount", amount / total * (total - fee)}};
      if (!line.parentLineId.empty()) row["parentLineId"] = line.parentLineId;
      list.push_back(std::move(row));
    }
    return {{"productAmount", total},
            {"moneyPay", money_pay},
            {"netAmount", total - fee},
            {"typeOfMoneyId", "cash"},
            {"time", time_from_now(1)},
            {"note", "Hàng lỗi"},
            {"fee", fee},
            {"parentId", parent},
            {"ImportLines", list}};
  }

  // Creates a return through the route; gives the answer's returnOrder.
  TJson make_return(const TJson& body) {
    const TJson reply = post(kSupplierReturnCreate, body);
    EXPECT_EQ(reply.value("error", TJson("?")), nullptr) << reply.dump();
    return reply["returnOrder"];
  }

  Json product(const std::string& id) { return rows("Products", {StoreFilter::Eq("productId", id)}).at(0); }
  void set_product(const std::string& id, const Json& changes) {
    update("Products", changes, {StoreFilter::Eq("productId", id)});
  }

  // What a return or its deletion writes, for "nothing written".
  std::vector<Json> written() {
    std::vector<Json> out;
    for (const char* table : {"ImportOrders", "ImportLines", "OrderPays", "WareHouses", "PayBooks"})
      out.emplace_back(rows(table).size());
    for (const std::string& id : {beer, rice}) out.push_back(product(id)["noInventory"]);
    for (const Json& order : rows("ImportOrders")) out.push_back(order["returnLevel"]);
    return out;
  }
};

}  // namespace mirel::test
