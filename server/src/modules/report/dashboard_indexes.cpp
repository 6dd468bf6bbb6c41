#include "modules/report/dashboard_indexes.hpp"

#include <fmt/format.h>

namespace mirel {

Status sync_dashboard_indexes(DbConn& conn) {
  // The condition's columns stand in the index too: a statement reads an
  // index as covering only when it holds every column the statement names.
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"Products\" (\"shopId\", \"active\", \"enableInventory\", \"outOfStock\", \"noInventory\", "
      "\"noStoreNotSale\", \"isIngredient\", \"allowDirectSelling\", \"price\", \"priceCost\") WHERE {};\n"
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"Contacts\" (\"shopId\", \"remindTimeDebt\", \"active\", \"debtFromSeller\", \"debtFromBuyer\") "
      "WHERE {};\n"
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"SellOrders\" (\"shopId\", \"kindOfOrder\", \"statusOfOrder\", \"orderId\") WHERE {}",
      kCatalogueWarningsIndexName, kCatalogueWarningsCondition, kOverdueDebtIndexName, kOverdueDebtCondition,
      kOrdersInProgressIndexName, kOrdersInProgressCondition));
}

}  // namespace mirel
