#include "modules/report/narrow_order_indexes.hpp"

#include <fmt/format.h>

namespace mirel {

Result<bool> orders_all_keyed(DbConn& conn) {
  // The orderId's key index holds the nulls first: one seek.
  auto unkeyed = conn.query_int(R"(SELECT 1 FROM "SellOrders" WHERE "orderId" IS NULL LIMIT 1)");
  if (!unkeyed) return std::unexpected(std::move(unkeyed.error()));
  return !unkeyed->has_value();
}

bool person_index_reads(const SaleConditions& c) {
  return c.plain() && c.clock == "time" && c.status_column == "statusOfOrder" && !c.statuses.empty();
}

Result<bool> narrow_person_sales(DbConn& conn, const SaleConditions& c) {
  if (!person_index_reads(c)) return false;
  return orders_all_keyed(conn);
}

std::string narrow_orders_from(std::string_view index, const std::string& where_sql) {
  return fmt::format(R"( FROM "SellOrders" t INDEXED BY "{}"{} AND {})", index, where_sql, kNarrowOrderIndexCondition);
}

Status sync_narrow_order_indexes(DbConn& conn) {
  // The condition's column stands in each index too: a statement reads an
  // index as covering only when it holds every column the statement names.
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"SellOrders\" (\"shopId\", \"changeStatusTime\", \"statusOfOrder\", \"kindOfOrder\", \"turnVisit\", "
      "\"contactId\", \"netAmount\", \"moneyPay\", \"time\") WHERE (\"shopId\" IS NOT NULL) IS TRUE;\n"
      "CREATE INDEX IF NOT EXISTS \"{}\"\n"
      "  ON \"SellOrders\" (\"shopId\", \"time\", \"statusOfOrder\", \"kindOfOrder\", \"contactId\", \"employeeId\", "
      "\"noProduct\", \"noQuantity\", "
      "\"netAmount\", \"moneyPay\", \"moneyProfit\", \"createdAt\") WHERE (\"shopId\" IS NOT NULL) IS TRUE",
      kShopReportIndexName, kPersonSalesIndexName));
}

}  // namespace mirel
