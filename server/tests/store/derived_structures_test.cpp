// The modules' derived structures as the schema sync builds them: every
// entry of the list stands after a sync, and one whose objects are gone is
// built again by the next.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db_fixture.hpp"
#include "store/derived_structures.hpp"
#include "store/schema_sync.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The type of the object in sqlite_master ("table", "index", "trigger"), or
// empty when there is none.
std::string type_of(DbConn& conn, std::string_view name) {
  auto type = conn.query_text("SELECT type FROM sqlite_master WHERE name = ?", {SqlValue(std::string(name))});
  EXPECT_TRUE(type);
  return type && *type ? **type : std::string();
}

TEST(DerivedStructures, EveryEntryStandsAndIsBuiltAgainWhenGone) {
  SyncedDb db;
  std::set<std::string_view> names;
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    SCOPED_TRACE(std::string(s.name));
    EXPECT_TRUE(names.insert(s.name).second) << "a name is listed once";
    for (std::string_view object : s.checked)
      EXPECT_NE(std::find(s.objects.begin(), s.objects.end(), object), s.objects.end()) << object;
    EXPECT_TRUE(check_derived_structure(db.conn, s));
  }

  // Every checked object dropped (a virtual table takes its shadow tables
  // with it): the check names what is missing, and one sync builds it all.
  for (const DerivedStructure& s : DERIVED_STRUCTURES)
    for (std::string_view object : s.checked)
      if (const std::string type = type_of(db.conn, object); !type.empty()) {
        ASSERT_TRUE(db.conn.exec("DROP " + type + " \"" + std::string(object) + "\""));
      }
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    if (s.checked.empty()) continue;
    auto missing = check_derived_structure(db.conn, s);
    ASSERT_FALSE(missing) << s.name;
    EXPECT_NE(missing.error().text().find(std::string(s.checked.front())), std::string::npos) << missing.error().text();
  }
  ASSERT_TRUE(sync_schema(db.conn, std::nullopt));
  for (const DerivedStructure& s : DERIVED_STRUCTURES)
    EXPECT_TRUE(check_derived_structure(db.conn, s)) << s.name;
}

}  // namespace
