// The contact listener on the live event bus of a real server: an import
// order created through HTTP counts as one more pre-supply of its supplier,
// and nothing else on the supplier moves.
#include <gtest/gtest.h>

#include "../import_export/import_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

TEST(ContactListenerHttp, AnImportOrderCountsOnItsSupplier) {
  ImportShop shop;
  const std::string beer = shop.add_product("Bia Hà Nội");
  const std::string supplier = shop.add_supplier("Công ty Bia Việt", "0901234567");
  const std::string other = shop.add_supplier("Công ty Nước", "0907654321");
  const auto supplier_row = [&](const std::string& id) {
    return shop.rows("Contacts", {StoreFilter::Eq("contactId", id)}).at(0);
  };
  const Json before = supplier_row(supplier), other_before = supplier_row(other);

  shop.create_order(shop.order_body(supplier, {{beer, 24, 10000}}, 50000));
  shop.create_order(shop.order_body(supplier, {{beer, 1, 10000}}));

  const Json after = supplier_row(supplier);
  EXPECT_EQ(read_json_f64(after["noPreSupply"]), read_json_f64(before["noPreSupply"]) + 2);
  for (const char* untouched : {"noSupply", "supplyMoney", "noPreOrder", "noCanceledOrder", "spendMoney"})
    EXPECT_EQ(after[untouched], before[untouched]) << untouched;
  EXPECT_EQ(after["lastTimeSupply"], before["lastTimeSupply"]);
  EXPECT_EQ(supplier_row(other)["noPreSupply"], other_before["noPreSupply"]);
}

}  // namespace
