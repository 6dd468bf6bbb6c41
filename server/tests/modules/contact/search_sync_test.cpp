// GET /contact/listSearchSync/init and /delta over HTTP: a walk through the
// batches returns every contact once, in (updatedAt, contactId) order; the
// delta sends deleted contacts and contacts of no role as removal entries,
// its cursor naming the last row even then; the query refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/seeds.hpp"
#include "contact_rows_fixture.hpp"
#include "lock/roles_hash.hpp"
#include "query_text.hpp"
#include "sync_walk.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::string> walked_ids(const std::vector<TJson>& answers) {
  std::vector<std::string> ids;
  for (const TJson& a : answers)
    for (const std::string& id : contact_ids_of(a["contacts"])) ids.push_back(id);
  return ids;
}

std::string contact_id_at(int i) {
  char id[16];
  std::snprintf(id, sizeof id, "c%04d", i);
  return id;
}

// 2,500 customers whose times come in runs of seven, so that one run lies
// across the first batch boundary (positions 999 and 1000); inserted in
// reverse, so that the row order is the opposite of the id order. The walk-in
// customer of the set-up is moved to the end.
std::vector<std::string> seed_many(ContactShop& shop) {
  std::vector<Json> rows;
  std::vector<std::string> ids;
  for (int i = 0; i < 2500; ++i) {
    ids.push_back(contact_id_at(i));
    rows.push_back(contact_row(shop, ids.back(), {{"updatedAt", time_text_of(kListBaseMillis + i / 7)}}));
  }
  std::reverse(rows.begin(), rows.end());
  seed_contacts(shop, rows);
  shop.set_contact(shop.session.shopId, {{"updatedAt", time_text_of(kListBaseMillis + 10000)}});
  ids.push_back(shop.session.shopId);
  return ids;
}

TEST(ContactSearchSync, InitWalksEveryActiveContactOnce) {
  ContactShop shop;
  std::vector<std::string> expected = seed_many(shop);
  seed_contacts(shop, {contact_row(shop, "c9999-retired", {{"active", false}}),
                       contact_row(shop, "c9999-foreign", {{"shopId", "another-shop"}})});

  std::vector<TJson> answers = walk_sync(shop, "/contact/listSearchSync/init", "");
  ASSERT_EQ(batch_sizes(answers, "contacts"), (std::vector<std::size_t>{1000, 1000, 501}));
  EXPECT_EQ(walked_ids(answers), expected);
  EXPECT_EQ(answers[0]["nextCursor"], std::to_string(kListBaseMillis + 999 / 7) + "_c0999");
  EXPECT_TRUE(answers[2]["nextCursor"].is_null());
  const std::string hash = roles_hash_of(SEEDS().adminRole.at("array"));
  for (const TJson& a : answers) {
    EXPECT_EQ(keys_of(a), (std::vector<std::string>{"error", "contacts", "nextCursor", "serverTime", "schemaVersion",
                                                    "rolesHash"}));
    EXPECT_TRUE(a["serverTime"].is_number_integer());
    EXPECT_EQ(a["schemaVersion"], 1);
    EXPECT_EQ(a["rolesHash"], hash);
  }
  // The screen's 35 columns, then the sync's own four; never the search text.
  const std::vector<std::string> keys = keys_of(answers[0]["contacts"][0]);
  EXPECT_EQ(keys.size(), 39u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 4, keys.end()),
            (std::vector<std::string>{"extraAddresses", "remindTimeReturn", "taxInfo", "updatedAt"}));

  // Exactly 2,000 active contacts: the second full batch still names a
  // cursor, and an empty third answer ends the walk. A cursor that does not
  // read starts from the beginning.
  shop.set_contact(shop.session.shopId, {{"active", false}});
  {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_rows(conn, "Contacts", {{"active", false}}, {StoreFilter::Gt("contactId", "c1999")}));
  }
  answers = walk_sync(shop, "/contact/listSearchSync/init", "");
  EXPECT_EQ(batch_sizes(answers, "contacts"), (std::vector<std::size_t>{1000, 1000, 0}));
  for (const std::string cursor : {"abc", "_c0001", "5_", "x_c0001", "inf_c0001"}) {
    TJson answer = shop.get("/contact/listSearchSync/init?cursor=" + url_encode(cursor));
    EXPECT_EQ(answer["contacts"][0]["contactId"], "c0000") << cursor;
  }
}

TEST(ContactSearchSync, DeltaSendsRemovalsAndKeepsTheCursorOfTheLastRow) {
  ContactShop shop;
  seed_many(shop);
  // Position 999 (c0999) deleted and 1000 (c1000) of no role: both go out as
  // removal entries, and the first batch's cursor still names c0999.
  shop.set_contact("c0999", {{"active", false}, {"updatedAt", time_text_of(kListBaseMillis + 999 / 7)}});
  shop.set_contact("c1000", {{"isCustomer", false}, {"updatedAt", time_text_of(kListBaseMillis + 1000 / 7)}});
  shop.set_contact("c1001", {{"isCustomer", false}, {"isSupplier", true},
                             {"updatedAt", time_text_of(kListBaseMillis + 1001 / 7)}});

  std::vector<TJson> answers = walk_sync(shop, "/contact/listSearchSync/delta", "since=0");
  ASSERT_EQ(batch_sizes(answers, "contacts"), (std::vector<std::size_t>{1000, 1000, 501}));
  EXPECT_EQ(answers[0]["nextCursor"], std::to_string(kListBaseMillis + 999 / 7) + "_c0999");
  const TJson removed_999 = {{"contactId", "c0999"}, {"updatedAt", time_text_of(kListBaseMillis + 999 / 7)},
                             {"active", false}};
  EXPECT_EQ(answers[0]["contacts"][999], removed_999);
  EXPECT_EQ(keys_of(answers[1]["contacts"][0]), (std::vector<std::string>{"contactId", "updatedAt", "active"}));
  EXPECT_EQ(answers[1]["contacts"][1]["contactId"], "c1001");  // a supplier stays, with its columns
  EXPECT_EQ(answers[1]["contacts"][1]["active"], true);
  EXPECT_EQ(keys_of(answers[1]["contacts"][1]).size(), 40u);
  std::vector<std::string> walked = walked_ids(answers);
  std::vector<std::string> unique = walked;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end());
  EXPECT_EQ(walked.size(), 2501u);

  // From a moment on: only what changed after it; the walk-in last.
  TJson later = shop.get("/contact/listSearchSync/delta?since=" + std::to_string(kListBaseMillis + 356));
  EXPECT_EQ(contact_ids_of(later["contacts"]),
            (std::vector<std::string>{"c2499", shop.session.shopId}));  // 2499 / 7 = 357
  EXPECT_TRUE(later["nextCursor"].is_null());
  // A cursor wins over since; an id holding "_" is split at the first one.
  seed_contacts(shop, {contact_row(shop, "c2499_b", {{"updatedAt", time_text_of(kListBaseMillis + 357)}}),
                       contact_row(shop, "c2499_a", {{"updatedAt", time_text_of(kListBaseMillis + 357)}})});
  const std::string cursor = std::to_string(kListBaseMillis + 357) + "_c2499_a";
  TJson after = shop.get("/contact/listSearchSync/delta?since=0&cursor=" + url_encode(cursor));
  EXPECT_EQ(contact_ids_of(after["contacts"]), (std::vector<std::string>{"c2499_b", shop.session.shopId}));
  // A cursor that does not read falls back to since.
  TJson fallback = shop.get("/contact/listSearchSync/delta?since=" + std::to_string(kListBaseMillis + 357) +
                            "&cursor=nothing");
  EXPECT_EQ(contact_ids_of(fallback["contacts"]), std::vector<std::string>{shop.session.shopId});
}

TEST(ContactSearchSync, RefuseBrokenQueries) {
  ContactShop shop;
  const std::string long_cursor = "1_" + std::string(99, 'x');
  const std::pair<std::string, bool> cases[] = {
      {"/contact/listSearchSync/delta", false},
      {"/contact/listSearchSync/delta?cursor=1_a", false},  // since is required even with a cursor
      {"/contact/listSearchSync/delta?since=-1", false},
      {"/contact/listSearchSync/delta?since=soon", false},
      {"/contact/listSearchSync/delta?since=0&cursor=", false},
      {"/contact/listSearchSync/delta?since=0&cursor=" + long_cursor, false},
      {"/contact/listSearchSync/delta?since=0&cursor=" + long_cursor.substr(1), true},
      {"/contact/listSearchSync/delta?since=%201.5%20", true},
      {"/contact/listSearchSync/init?cursor=", false},
      {"/contact/listSearchSync/init?since=-1", true},  // init reads no since
  };
  expect_accepted_or_validate(shop, cases);
}

}  // namespace
