#pragma once
// The sell-order listener on a synced database of the test's own (shop "S"):
// hand-made event payloads handed through the bus to a listener table holding
// only the sell-order entry, rows seeded through the record store, and a
// snapshot of the tables the listener writes for "nothing written" checks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/session.hpp"
#include "db_fixture.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/sell_order/listener.hpp"
#include "store/records.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

namespace mirel::test {

inline const EventListener kSellOrderListener[] = {{"sell_order", on_sell_order_event}};

inline constexpr std::int64_t kSellListenerClock = 1'750'000'000'000;  // 2025-06-15T15:06:40Z

class SellListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.is_open());
    set_test_clock(kSellListenerClock);
  }
  void TearDown() override { set_test_clock(std::nullopt); }

  void emit(std::string_view event, const Json& payload) {
    emit_event_with(kSellOrderListener, conn, session, event, payload);
  }

  // Inserts the row; gives it as stored.
  Json seed(std::string_view table, const Json& fields) {
    auto row = insert_row(conn, table, fields);
    EXPECT_TRUE(row) << row.error().text();
    return row ? *row : Json::object();
  }
  Json row(std::string_view table, const std::string& id) {
    auto found = select_row_by_pk(conn, table, id);
    EXPECT_TRUE(found && *found) << table << " " << id;
    return found && *found ? **found : Json::object();
  }
  std::vector<Json> rows(std::string_view table, std::vector<StoreFilter> filters,
                         std::vector<StoreOrder> order = {{"rowid", false}}) {
    auto found = select_rows(conn, table, StoreQuery{.filters = std::move(filters), .order = std::move(order)});
    EXPECT_TRUE(found) << found.error().text();
    return found ? *found : std::vector<Json>{};
  }
  // Every row of the tables the listener writes, in insertion order. The
  // clock moves on after the reading, so that any later write shows in
  // updatedAt even when it writes the same values.
  Json snapshot() {
    Json all = Json::object();
    for (const char* table : {"SellOrders", "SellLines", "ImportOrders", "ImportLines", "OrderPays"}) {
      all[table] = rows(table, {});
    }
    tick();
    return all;
  }
  // Moves the clock on, so that a later write stamps a later updatedAt.
  void tick() { advance_test_clock(60'000); }

  SyncedDb db{Json{{"shopId", "S"}}};
  DbConn& conn = db.conn;
  Session session{"S", "owner-1"};
};

// The refer fields of a book entry of the shop "S".
inline Json refer(const char* kind, const char* id) { return {{"referFromName", kind}, {"referFromId", id}, {"shopId", "S"}}; }

}  // namespace mirel::test
