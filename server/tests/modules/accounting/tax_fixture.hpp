/*
 * Lets accounting tests write setting, product, order and line rows, then read back the tax lines,
 * breakdown count and change marker the tested code left. The row writers pass through add, which
 * fills in the shop and fails the test when a row is refused. The helpers share one connection, on
 * which SetUp opens a transaction before the test body runs.
 */
#pragma once
// A synced database with shop "S" and an open transaction, and the rows the
// tax-line tests build orders from.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "modules/accounting/tax_inventory_marker.hpp"
#include "shop/setting_shop_record.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "tax_line_text.hpp"
#include "text/values.hpp"

namespace mirel::test {

class TaxDb : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.is_open());
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    transaction.emplace(std::move(*tx));
  }

  void set_gate(const Json& status) { ASSERT_TRUE(write_setting_shop_field(conn, "S", "taxDataStatus", status)); }

  void add(std::string_view table, Json row) {
    if (!row.contains("shopId")) row["shopId"] = "S";
    auto inserted = insert_row(conn, table, row);
    // ASSERT returns from this helper only, so the calling test goes on after a refused row,
    // already marked as failed.
    ASSERT_TRUE(inserted) << table << ": " << inserted.error().text();
  }
  void product(const std::string& id, Json fields = Json::object()) {
    fields["productId"] = id;
    add("Products", std::move(fields));
  }
  // A SellOrders row of the kind and status, with lines {productId,
  // quantity, netAmount, productType} given as [id, q, amount, type].
  void sell_order(const std::string& id, int kind, int status, const std::vector<Json>& lines,
                  Json extra = Json::object(), const char* time = "2026-01-05T03:00:00.000Z") {
    add("SellOrders", {{"orderId", id}, {"kindOfOrder", kind}, {"statusOfOrder", status}, {"time", time},
                       {"changeStatusTime", "2026-01-06T03:00:00.000Z"}, {"extraInfo", extra}});
    // Line ids count from 1, so order O1 gets O1-L1, then O1-L2.
    int n = 0;
    for (const Json& l : lines)
      add("SellLines", {{"orderLineId", id + "-L" + std::to_string(++n)}, {"orderId", id}, {"productId", l[0]},
                        {"quantity", l[1]}, {"netAmount", l[2]}, {"productType", l[3]}});
  }
  // An import (ImportOrders/ImportLines) or export order with lines.
  void stock_order(bool import, const std::string& id, const std::vector<Json>& lines) {
    // Only the import order carries a kind, a status and a changeStatusTime; the export order has
    // just its time.
    if (import)
      add("ImportOrders", {{"orderId", id}, {"kindOfOrder", 1}, {"status", 1},
                           {"changeStatusTime", "2026-02-01T03:00:00.000Z"}});
    else
      add("ExportOrders", {{"orderId", id}, {"time", "2026-02-02T03:00:00.000Z"}});
    int n = 0;
    for (const Json& l : lines)
      add(import ? "ImportLines" : "ExportLines", {{"lineId", id + "-L" + std::to_string(++n)}, {"orderId", id},
                                                   {"productId", l[0]}, {"quantity", l[1]}, {"netAmount", l[2]},
                                                   {"productType", l[3]}});
  }

  // "kind product quantity amount money stock" of the order's tax lines,
  // sorted.
  std::vector<std::string> tax_lines(const std::string& order) {
    auto rows = select_rows(conn, "TaxLines", StoreQuery{.filters = {StoreFilter::Eq("referFromId", order)}});
    EXPECT_TRUE(rows);
    return tax_line_texts(rows.value_or(std::vector<Json>{}), false,
                          [](const Json& r) { return r.value("referFromName", ""); });
  }
  std::int64_t breakdowns(const std::string& order) {
    auto n = count_rows_where(conn, "LineBreakdowns", {StoreFilter::Eq("referFromId", order)});
    EXPECT_TRUE(n);
    // A failed read gives -1, which no real count can equal, so a later comparison fails too.
    return n.value_or(-1);
  }
  std::optional<std::string> mark() {
    auto value = kv_get(conn, tax_inventory_changed_key("S"));
    EXPECT_TRUE(value);
    // A failed read and a missing key both come back empty; only the EXPECT above tells them
    // apart.
    return value.value_or(std::nullopt);
  }

  // The order of these members matters: conn refers into db, so db must come first, and members
  // are destroyed in reverse, so the transaction goes while its connection still exists.
  SyncedDb db{Json{{"shopId", "S"}}};
  DbConn& conn = db.conn;
  std::optional<Transaction> transaction;
};

}  // namespace mirel::test
