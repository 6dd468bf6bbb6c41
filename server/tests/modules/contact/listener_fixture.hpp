#pragma once
// The contact listener on a synced database of the test's own: shop "S"
// (points on, no sale settings), hand-made event payloads handed to a
// listener table holding only the contact entry, and readers of what moved
// on a contact.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/session.hpp"
#include "db_fixture.hpp"
#include "store/records.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"
#include "treatment_fixture.hpp"

namespace mirel::test {

using ContactDeltas = std::map<std::string, double>;

inline constexpr std::int64_t kListenerClock = 1'750'000'000'000;  // 2025-06-15T15:06:40Z

class ContactListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.is_open());
    set_test_clock(kListenerClock);
  }
  void TearDown() override { set_test_clock(std::nullopt); }

  void emit(std::string_view event, const Json& payload) {
    emit_event_with(kContactListener, conn, session, event, payload);
  }
  // A contact of shop S with the given fields.
  void add_contact(const std::string& id, Json fields = Json::object()) {
    fields["contactId"] = id;
    if (!fields.contains("shopId")) fields["shopId"] = "S";
    auto row = insert_row(conn, "Contacts", fields);
    ASSERT_TRUE(row) << row.error().text();
  }
  Json contact(const std::string& id) {
    auto row = select_row_by_pk(conn, "Contacts", id);
    EXPECT_TRUE(row && *row) << id;
    return row && *row ? **row : Json::object();
  }
  void set_shop(const Json& changes) {
    ASSERT_TRUE(update_rows(conn, "Shops", changes, {StoreFilter::Eq("shopId", "S")}));
  }
  void store_row(const std::string& table, const Json& row) {
    auto stored = insert_row(conn, table, row);
    ASSERT_TRUE(stored) << stored.error().text();
  }

  // The numeric columns that differ between two readings of a contact
  // (null counts as 0).
  static ContactDeltas deltas(const Json& before, const Json& after) {
    ContactDeltas out;
    for (const auto& [key, value] : after.items()) {
      const Json was = before.contains(key) ? before[key] : Json();
      if (!value.is_number() && !was.is_number()) continue;
      const double now_v = value.is_number() ? value.get<double>() : 0, was_v = was.is_number() ? was.get<double>() : 0;
      if (now_v != was_v) out[key] = now_v - was_v;
    }
    return out;
  }
  // The deltas an event leaves on one contact.
  ContactDeltas deltas_of(const std::string& id, std::string_view event, const Json& payload) {
    const Json before = contact(id);
    emit(event, payload);
    return deltas(before, contact(id));
  }

  SyncedDb db{Json{{"shopId", "S"}, {"pointSettings", {{"enable", true}}}}};
  DbConn& conn = db.conn;
  Session session{"S", "owner-1"};
};

}  // namespace mirel::test
