#pragma once
// A synced database with products of shop "S" and the readers of the stock
// vouchers the warehouse writes, for the in-process tests of the writer and
// the listener.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <limits>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

// A number of a stored row: NaN for null.
inline double number_or_nan(const Json& value) {
  return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}
inline void expect_number(const Json& value, double expected, const char* what) {
  if (std::isnan(expected))
    EXPECT_TRUE(value.is_null()) << what << ": " << value.dump();
  else
    EXPECT_DOUBLE_EQ(number_or_nan(value), expected) << what;
}

// What a test expects of one written line and one voucher (NaN: null).
struct ExpectedLine {
  Json productId;
  double quantity, priceCost, averagePriceCost, netAmount, noInventory;
  int action;
};
struct ExpectedVoucher {
  int type, action;
  std::string note;
  Json referFromName;
  double noProduct, netAmount, noQuantity;
  std::vector<ExpectedLine> lines;
};

// A voucher as written, with its lines in write order.
struct WrittenVoucher {
  Json row;
  std::vector<Json> lines;
};

class WarehouseDb : public ::testing::Test {
 protected:
  SyncedDb db{Json{{"shopId", "S"}}};
  DbConn& conn = db.conn;

  // A Products row of shop S.
  void add_product(const std::string& id, const std::string& classify, int unit_id, double ratio) {
    auto row = insert_row(conn, "Products",
                          Json{{"productId", id},
                               {"shopId", "S"},
                               {"classifyId", classify},
                               {"unitId", unit_id},
                               {"ratioToBaseUnit", ratio},
                               {"active", true}});
    ASSERT_TRUE(row) << row.error().text();
  }

  // Every voucher of the database in the order written (createdAt never
  // repeats), each with its lines by product, action and quantity (the
  // table keeps no insertion order).
  std::vector<WrittenVoucher> vouchers() {
    std::vector<WrittenVoucher> out;
    auto rows = select_rows(conn, "WareHouses", StoreQuery{.order = {{"createdAt", false}}});
    EXPECT_TRUE(rows);
    if (!rows) return out;
    for (Json& row : *rows) {
      auto lines = conn.prepare_uncached(
          "SELECT lineId FROM WareHouseLines WHERE warehouseId = ? ORDER BY productId, action, quantity");
      WrittenVoucher v{row, {}};
      if (lines) {
        lines->bind(1, row["warehouseId"].get<std::string>());
        for (auto more = lines->step(); more && *more; more = lines->step()) {
          auto line = select_row_by_pk(conn, "WareHouseLines", lines->text(0));
          if (line && *line) v.lines.push_back(**line);
        }
      }
      out.push_back(std::move(v));
    }
    return out;
  }

  void expect_vouchers(const std::vector<ExpectedVoucher>& expected) {
    auto written = vouchers();
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE("voucher " + std::to_string(i));
      const auto& [row, lines] = written[i];
      const auto& e = expected[i];
      EXPECT_EQ(row["type"], e.type);
      EXPECT_EQ(row["action"], e.action);
      EXPECT_EQ(row["note"], e.note);
      EXPECT_EQ(row["referFromName"], e.referFromName);
      EXPECT_EQ(row["shopId"], "S");
      expect_number(row["noProduct"], e.noProduct, "noProduct");
      expect_number(row["netAmount"], e.netAmount, "netAmount");
      expect_number(row["noQuantity"], e.noQuantity, "noQuantity");
      ASSERT_EQ(lines.size(), e.lines.size());
      std::vector<ExpectedLine> sorted = e.lines;
      std::sort(sorted.begin(), sorted.end(), [](const ExpectedLine& a, const ExpectedLine& b) {
        const std::string pa = a.productId.is_null() ? "" : a.productId.get<std::string>();
        const std::string pb = b.productId.is_null() ? "" : b.productId.get<std::string>();
        return std::tie(pa, a.action, a.quantity) < std::tie(pb, b.action, b.quantity);
      });
      for (std::size_t j = 0; j < lines.size(); ++j) {
        SCOPED_TRACE("line " + std::to_string(j));
        const auto& l = sorted[j];
        EXPECT_EQ(lines[j]["productId"], l.productId);
        expect_number(lines[j]["quantity"], l.quantity, "quantity");
        expect_number(lines[j]["priceCost"], l.priceCost, "priceCost");
        expect_number(lines[j]["averagePriceCost"], l.averagePriceCost, "averagePriceCost");
        expect_number(lines[j]["netAmount"], l.netAmount, "netAmount");
        expect_number(lines[j]["noInventory"], l.noInventory, "noInventory");
        EXPECT_EQ(lines[j]["action"], l.action);
        EXPECT_EQ(lines[j]["type"], e.type);
      }
    }
  }
};

}  // namespace mirel::test
