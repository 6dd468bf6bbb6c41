#pragma once
// A fresh encrypted database with the schema, the shop "S" (its income and
// expense categories, two money sources at 0, a remind-debt setting), the
// customer "C1", a fixed clock and an open transaction: the ground the money
// books' tests write their hand-made rows and payloads on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "store/schema_sync.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "test_server.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/listener.hpp"

namespace mirel::test {

// 2024-05-01T03:00:00.000Z
inline constexpr std::int64_t kMoneyClock = 1714532400000;

class MoneyBooks : public ::testing::Test {
 protected:
  void SetUp() override {
    set_test_clock(kMoneyClock);
    const std::string key = random_hex_key();
    auto opened = open_encrypted(dir.path / "money.db", key);
    ASSERT_TRUE(opened) << opened.error().text();
    conn = std::move(*opened);
    ASSERT_TRUE(sync_schema(conn, key));
    insert("Shops", Json::parse(R"({"shopId": "S", "shopName": "Cửa hàng",
        "incomeClassifies": [{"id": "6ef12397-0278-52f5-9e08-c12eb8086068", "label": "Bán hàng"},
                             {"id": "dup", "label": "Thu khác"}],
        "feeClassifies": [{"id": "cdbfa2dd-7d05-5c45-87e3-7b6504853447", "label": "Nhập hàng"},
                          {"id": "cde9f613-f6f8-5f37-9e41-66938b423369", "label": "Trả nợ"},
                          {"id": "645fd401-df5f-55bc-9066-81e5ece0c0af", "label": "Trả hàng"},
                          {"id": "8d2cee4f-b9d3-58fe-9187-44ec6a1423bf", "label": "Thu hồi nợ"},
                          {"id": "dup", "label": "Chi khác"}, {"id": 5, "label": "Số năm"}],
        "mapSourceMoney": {"5be899f0-d00b-5992-8d6e-0f4da70c5d86": 0, "c434b087-7990-5654-af4e-16fbb81eb84e": 0}})"));
    insert("Contacts", Json::parse(R"({"contactId": "C1", "shopId": "S", "fullName": "Nguyễn Văn An",
        "phone": "0901234567", "active": true})"));
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    transaction.emplace(std::move(*tx));
  }

  void TearDown() override { set_test_clock(std::nullopt); }

  Json insert(std::string_view table, const Json& row) {
    auto stored = insert_row(conn, table, row);
    EXPECT_TRUE(stored) << stored.error().text();
    return stored ? *stored : Json();
  }

  std::vector<Json> rows(std::string_view table, std::vector<StoreFilter> filters = {},
                         std::vector<StoreOrder> order = {{"createdAt", false}}) {
    auto found = select_rows(conn, table, StoreQuery{.filters = std::move(filters), .order = std::move(order)});
    EXPECT_TRUE(found) << found.error().text();
    return found ? *found : std::vector<Json>{};
  }

  Json row(std::string_view table, std::string_view key) {
    auto found = select_row_by_pk(conn, table, key);
    EXPECT_TRUE(found && *found) << table << " " << key;
    return found && *found ? **found : Json();
  }

  Json shop() { return row("Shops", "S"); }
  Json contact(std::string_view id = "C1") { return row("Contacts", id); }
  Json balances() { return shop()["mapSourceMoney"]; }

  // Moves the clock so that the next rows get later createdAt stamps.
  static void tick(std::int64_t ms = 1) { advance_test_clock(ms); }

  TempDir dir;
  DbConn conn;
  std::optional<Transaction> transaction;
  const Session session{"S", "owner"};
};

// The lines a piece of work wrote to standard error.
template <class F>
std::string stderr_of(F&& work) {
  ::testing::internal::CaptureStderr();
  work();
  return ::testing::internal::GetCapturedStderr();
}

// Entry times of hand-made chains, and the creation stamp they share.
inline constexpr const char* kT1 = "2024-04-01T00:00:00.000Z";
inline constexpr const char* kT2 = "2024-04-02T00:00:00.000Z";
inline constexpr const char* kT3 = "2024-04-03T00:00:00.000Z";
inline constexpr const char* kCreated = "2024-04-05T00:00:00.000Z";

inline constexpr const char* kCash = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
inline constexpr const char* kBank = "c434b087-7990-5654-af4e-16fbb81eb84e";

// The money listener alone, for tests that raise events at it.
inline const EventListener kMoneyOnly[] = {{"money", on_money_event}};

// A value as a test message shows it: a text itself, anything else as JSON.
inline std::string show(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

}  // namespace mirel::test
