#pragma once
// Shops of the create fixture that sell made goods with their tax data on:
// the gate opened, so the accounting listener books from the first sale,
// and complex products and combos seeded from a recipe.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sale_create_fixture.hpp"
#include "shop/setting_shop_record.hpp"

namespace mirel::test {

inline void open_tax_data(CreateShop& shop) {
  DbConn conn = open_server_db(*shop.server);
  EXPECT_TRUE(write_setting_shop_field(conn, shop.session.shopId, "taxDataStatus", "completed"));
}

// A product of `kind` (2 complex, 4 combo) made of `recipe` (ingredient id,
// quantity), at VAT 8 %, whose own stock is not kept.
inline std::string made_product(CreateShop& shop, const std::string& name, int kind,
                                const std::vector<std::pair<std::string, double>>& recipe) {
  Json ids = Json::array();
  Json quantities = Json::object();
  for (const auto& [id, quantity] : recipe) {
    ids.push_back(id);
    quantities[id] = quantity;
  }
  return shop.product(name, 0, 0,
                      {{"type", kind},
                       {"enableInventory", false},
                       {"vatRate", 8},
                       {"ingredientIds", ids},
                       {"ingredientQuantities", quantities}});
}

}  // namespace mirel::test
