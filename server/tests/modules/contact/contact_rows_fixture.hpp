#pragma once
// Contacts written straight into a ContactShop's database, many in one
// transaction, with every column the lists read under the test's control
// (times, debts, roles, groups); and the ids of a list's answer.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "contact_fixture.hpp"
#include "modules/contact/record.hpp"
#include "store/db.hpp"
#include "store/records.hpp"
#include "text/time.hpp"

namespace mirel::test {

// 2024-01-01T00:00:00.000Z: seeded contacts count their times from here.
inline constexpr std::int64_t kListBaseMillis = 1704067200000;

inline std::string time_text_of(std::int64_t millis) { return format_time_millis(millis).value_or("?"); }

// An active customer of the shop named "Khách <id>", changed at the base
// time, with `fields` over it; its search text is made from the result as
// the contact routes make it.
inline Json contact_row(const ContactShop& shop, const std::string& id, const Json& fields = Json::object()) {
  Json row = {{"contactId", id},
              {"shopId", shop.session.shopId},
              {"fullName", "Khách " + id},
              {"active", true},
              {"isCustomer", true},
              {"updatedAt", time_text_of(kListBaseMillis)}};
  for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
  row["textSearch"] = contact_search_text_of(row);
  return row;
}

// Inserts the rows in one transaction.
inline void seed_contacts(ContactShop& shop, const std::vector<Json>& rows) {
  DbConn conn = open_server_db(*shop.server);
  auto tx = Transaction::begin_immediate(conn);
  ASSERT_TRUE(tx);
  for (const Json& row : rows) {
    auto inserted = insert_row_only(conn, "Contacts", row, InsertOptions{.new_key = true});
    ASSERT_TRUE(inserted) << inserted.error().text();
  }
  ASSERT_TRUE(tx->commit());
}

// The contactId of each entry of a list, in order.
inline std::vector<std::string> contact_ids_of(const TJson& contacts) {
  std::vector<std::string> ids;
  for (const TJson& c : contacts) ids.push_back(c.value("contactId", "?"));
  return ids;
}

// Each path answered with success (accepted) or the "validate" refusal.
inline void expect_accepted_or_validate(ContactShop& shop,
                                        std::span<const std::pair<std::string, bool>> cases) {
  for (const auto& [path, accepted] : cases) {
    TJson answer = shop.get(path);
    if (accepted)
      EXPECT_TRUE(ok(answer)) << path << answer.dump();
    else
      EXPECT_EQ(answer, kValidate) << path;
  }
}

}  // namespace mirel::test
