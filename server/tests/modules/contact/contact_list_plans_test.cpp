// The query plans of the contact lists' and the contact create's hot reads,
// in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.hpp"
#include "modules/contact/create.hpp"
#include "modules/contact/search_sync.hpp"
#include "query_plan.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The plan of the first statement `work` runs whose text holds `marker`.
template <class Work>
std::string plan_of_statement(DbConn& conn, std::string_view marker, Work&& work) {
  std::vector<std::string> sql = traced_statements(conn, work);
  auto found = std::find_if(sql.begin(), sql.end(), [&](const std::string& s) { return s.find(marker) != s.npos; });
  if (found == sql.end()) {
    ADD_FAILURE() << "no statement with " << marker;
    return {};
  }
  return query_plan(conn, *found) + *found;
}

// Both sync routes read the (shopId, updatedAt) index from the cursor's (or
// since's) position on and sort only the contacts of one time by id: no
// batch sorts the whole shop, however far the walk has gone.
TEST(ContactListPlans, SyncBatchesStartAtTheirPositionInTheUpdatedAtIndex) {
  SyncedDb db{Json{{"shopId", "S"}}};
  for (int i = 0; i < 30; ++i)
    ASSERT_TRUE(insert_row_only(db.conn, "Contacts",
                                {{"contactId", "c" + std::to_string(i)}, {"shopId", "S"}, {"active", i % 5 != 0}}));
  Session session;
  session.shopId = "S";
  const std::pair<ContactSyncQuery, std::string> cases[] = {
      {ContactSyncQuery{}, "(shopId=?)"},
      {ContactSyncQuery{.cursor = "1704067200000_c3"}, "(shopId=? AND updatedAt>?)"},
      {ContactSyncQuery{.since = 0.0}, "(shopId=? AND updatedAt>?)"},
      {ContactSyncQuery{.since = 0.0, .cursor = "1704067200000_c3"}, "(shopId=? AND updatedAt>?)"},
  };
  for (const auto& [query, range] : cases) {
    const std::string plan = plan_of_statement(
        db.conn, "ORDER BY", [&] { ASSERT_TRUE(sync_contact_search_copy(db.conn, session, query)); });
    EXPECT_NE(plan.find("USING INDEX Contacts_shopId_updatedAt " + range), std::string::npos) << plan;
    EXPECT_EQ(plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << plan;
  }
}

// A new contact's checks (the phones, the extra phones, the phone-less
// namesakes, the drawn code) read only their matches on an index: none scans
// the shop's contacts or walks one of its (shopId, ...) indexes, so a create
// costs the same in a book of any size.
TEST(ContactListPlans, CreateChecksReadOnlyTheirMatches) {
  SyncedDb db{Json{{"shopId", "S"}}};
  for (int i = 0; i < 30; ++i) {
    Json row = {{"contactId", "c" + std::to_string(i)}, {"shopId", "S"}, {"fullName", "Khách " + std::to_string(i)}};
    if (i % 3 != 0) row["phone"] = "09000000" + std::to_string(10 + i);
    if (i % 4 == 0) row["extraPhones"] = {"08000000" + std::to_string(10 + i)};
    ASSERT_TRUE(insert_row(db.conn, "Contacts", row));
  }
  Session session;
  session.shopId = "S";
  const Json bodies[] = {
      {{"fullName", "Mới"}, {"phone", "0912345678"}, {"extraPhones", {"0812345678"}}},
      {{"fullName", "Khách 3"}},
  };
  for (Json body : bodies) {
    auto checked = check_create_contact_body(body);
    ASSERT_TRUE(checked);
    const std::vector<std::string> sql =
        traced_statements(db.conn, [&] { (void)create_contact(db.conn, session, *checked); });
    int reads = 0;
    for (const std::string& statement : sql) {
      if (!statement.starts_with("SELECT") || statement.find("\"Contacts") == statement.npos) continue;
      ++reads;
      const std::string plan = query_plan(db.conn, statement);
      EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan << statement;
      for (const char* walk : {"Contacts_shopId_active", "Contacts_shopId_updatedAt", "Contacts_shopId_lastVisited",
                               "(shopId=?)"})
        EXPECT_EQ(plan.find(walk), std::string::npos) << plan << statement;
    }
    EXPECT_GE(reads, 2) << body.dump();
  }
}

}  // namespace
