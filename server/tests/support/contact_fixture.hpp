#pragma once
// A real server with a set-up shop for the contact routes, with direct access
// to its database for the rows no contact route writes (orders, pay-book
// entries, settings) and for reading back what the routes wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

namespace mirel::test {

inline Json to_json(const TJson& value) { return Json::parse(value.dump()); }
inline TJson to_tjson(const Json& value) { return TJson::parse(value.dump()); }

// The error body of a code whose message comes from the error table or the
// fallback ("validate"): refusal() of test_server.hpp.
inline const TJson kValidate = refusal("Dữ liệu không hợp lệ");
inline const TJson kOk = TJson{{"error", nullptr}};

// A numeric column of a row (null and missing: 0).
inline double number_of(const Json& row, const char* key) {
  return row.contains(key) && row[key].is_number() ? row[key].get<double>() : 0.0;
}

struct ContactShop : ShopFixture {
  // POST /contact/create; the new contact's id (a failure is reported).
  std::string create_contact(const TJson& body) {
    TJson answer = post("/contact/create", body);
    EXPECT_EQ(answer.value("error", TJson("?")), nullptr) << answer.dump();
    return answer.contains("customer") ? answer["customer"].value("contactId", "") : "";
  }

  Json row(const std::string& table, const std::string& key) {
    DbConn conn = open_server_db(*server);
    auto found = select_row_by_pk(conn, table, key);
    EXPECT_TRUE(found && *found) << table << " " << key;
    return found && *found ? **found : Json::object();
  }
  Json contact(const std::string& id) { return row("Contacts", id); }
  Json shop() { return row("Shops", session.shopId); }

  std::vector<Json> rows(const std::string& table, std::vector<StoreFilter> filters) {
    DbConn conn = open_server_db(*server);
    auto found = select_rows(conn, table, StoreQuery{.filters = std::move(filters)});
    EXPECT_TRUE(found);
    return found ? *found : std::vector<Json>{};
  }
  std::int64_t count(const std::string& table) {
    DbConn conn = open_server_db(*server);
    auto n = count_rows_where(conn, table, {});
    EXPECT_TRUE(n);
    return n ? *n : -1;
  }

  // The writes beside the running server take the write lock first: a
  // deferred transaction that has read would be refused at once ("database is
  // locked") when the server committed in between, instead of waiting.
  void set(const std::string& table, const std::string& key_field, const std::string& key, const Json& changes) {
    DbConn conn = open_server_db(*server);
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    auto written = update_rows(conn, table, changes, {StoreFilter::Eq(intern_field_name(key_field), key)});
    ASSERT_TRUE(written && *written == 1) << table << " " << key;
    ASSERT_TRUE(tx->commit());
  }
  void set_contact(const std::string& id, const Json& changes) { set("Contacts", "contactId", id, changes); }
  Json insert(const std::string& table, const Json& record) {
    DbConn conn = open_server_db(*server);
    auto tx = Transaction::begin_immediate(conn);
    EXPECT_TRUE(tx);
    if (!tx) return Json::object();
    auto inserted = insert_row(conn, table, record);
    EXPECT_TRUE(inserted) << (inserted ? "" : inserted.error().text());
    EXPECT_TRUE(tx->commit());
    return inserted ? *inserted : Json::object();
  }
};

// A well-formed id no contact has.
inline constexpr const char* kUnknownId = "0b3c9a2e-1111-4222-8333-444455556666";

}  // namespace mirel::test
