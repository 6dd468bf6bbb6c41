/*
 * Pins the contents of the embedded seed data and error table, so an accidental edit to either
 * document fails here. The seed tests check counts, grouping, key order and a few exact rows, then
 * how the loader treats documents of the wrong shape. The last test parses the error table
 * directly and checks its messages against its help links. An intended change to the data needs
 * the matching numbers here changed with it.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/seeds.hpp"
#include "base/api_error.hpp"
#include "base/embedded.hpp"

using namespace mirel;

TEST(Seeds, MetaDataRowsInSevenContiguousGroups) {
  const Json& rows = SEEDS().metaData;
  ASSERT_TRUE(rows.is_array());
  ASSERT_EQ(rows.size(), 74u);

  // The group sizes add up to the 74 rows asserted above, and their order is part of the check.
  const std::vector<std::pair<std::string, std::size_t>> expected_groups = {
      {"shopUtilities", 5},        {"businessTypes", 25},        {"initExportClassifies", 5},
      {"initImportClassifies", 3}, {"initFeeClassifies", 23},    {"initIncomeClassifies", 11},
      {"initTypesOfMoney", 2}};
  std::vector<std::pair<std::string, std::size_t>> groups;
  std::set<std::string> ids;
  std::size_t products = 0, services = 0, no_change = 0;
  for (const Json& row : rows) {
    const std::string group = row.at("groupKey").get<std::string>();
    // A new run starts whenever the key differs from the previous row's. Rows keyed A, A, B, A
    // would give three runs, so a group split in two fails the comparison even when its total is
    // right.
    if (groups.empty() || groups.back().first != group) groups.emplace_back(group, 0);
    ++groups.back().second;
    ids.insert(row.at("id").get<std::string>());

    // Keys in document order: id, label, [option], [noChange], groupKey.
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    // Requires option on each businessTypes row and rejects it elsewhere, while noChange may
    // appear in any group. The comparison covers order as well as presence.
    std::vector<std::string> expected_keys = {"id", "label"};
    if (group == "businessTypes") expected_keys.push_back("option");
    if (row.contains("noChange")) expected_keys.push_back("noChange");
    expected_keys.push_back("groupKey");
    EXPECT_EQ(keys, expected_keys) << row.dump();

    // Any value other than "Product" counts as a service. The two totals checked below, 19 and 6,
    // make up the 25 businessTypes rows.
    if (row.contains("option")) (row["option"] == "Product" ? products : services)++;
    if (row.contains("noChange")) {
      EXPECT_EQ(row["noChange"], true);
      ++no_change;
    }
  }
  EXPECT_EQ(groups, expected_groups);
  // As many distinct ids as rows means that no id repeats.
  EXPECT_EQ(ids.size(), 74u);
  EXPECT_EQ(products, 19u);
  EXPECT_EQ(services, 6u);
  EXPECT_EQ(no_change, 14u);
}

TEST(Seeds, SpotChecks) {
  const Json& rows = SEEDS().metaData;
  // An unknown id yields null, which dumps as "null", so the comparison fails with a readable
  // message instead of throwing.
  auto find = [&](std::string_view id) -> Json {
    for (const Json& row : rows)
      if (row["id"] == id) return row;
    return nullptr;
  };
  // Comparing the dump checks the whole row at once: its values, its key order and the absence of
  // further keys.
  EXPECT_EQ(rows.front().dump(),
            R"({"id":"f9f150ef-c9ea-531c-a549-de01251e7156","label":"Giao hàng tận cửa","groupKey":"shopUtilities"})");
  EXPECT_EQ(find("5be899f0-d00b-5992-8d6e-0f4da70c5d86").dump(),
            R"({"id":"5be899f0-d00b-5992-8d6e-0f4da70c5d86","label":"Tiền mặt","noChange":true,"groupKey":"initTypesOfMoney"})");
  EXPECT_EQ(find("3ae4dd4c-c5c5-53d6-994e-80f6bb7ae9b0").dump(),
            R"({"id":"3ae4dd4c-c5c5-53d6-994e-80f6bb7ae9b0","label":"Khác","option":"Service","groupKey":"businessTypes"})");
  EXPECT_EQ(find("1bd053a7-bb26-5663-8cd7-03d0d4ee0669").dump(),
            R"({"id":"1bd053a7-bb26-5663-8cd7-03d0d4ee0669","label":"Mất","groupKey":"initExportClassifies"})");
  EXPECT_EQ(find("645fd401-df5f-55bc-9066-81e5ece0c0af")["label"], "Trả hàng");
  EXPECT_EQ(find("6ef12397-0278-52f5-9e08-c12eb8086068")["label"], "Bán hàng");
  EXPECT_EQ(rows.back()["label"], "Ngân hàng");
}

TEST(Seeds, AdminRole) {
  const Json& role = SEEDS().adminRole;
  ASSERT_TRUE(role.is_object());
  ASSERT_EQ(role.size(), 2u);
  EXPECT_EQ(role.begin().key(), "onlyMe");
  EXPECT_EQ(role["onlyMe"], false);
  const Json& names = role["array"];
  ASSERT_TRUE(names.is_array());
  // Fatal on purpose: the fixed index 39 below relies on this size.
  ASSERT_EQ(names.size(), 75u);
  EXPECT_EQ(names.front(), "cashbook.list");
  // Together with the first and last names, this catches an insertion or removal that shifts the
  // list while its length stays the same.
  EXPECT_EQ(names[39], "sale.list");
  EXPECT_EQ(names.back(), "supper.manageShop");
  std::set<std::string> unique;
  for (const Json& name : names) {
    const std::string text = name.get<std::string>();
    // Each name must have exactly one dot, as in "sale.list".
    EXPECT_EQ(std::count(text.begin(), text.end(), '.'), 1) << text;
    unique.insert(text);
  }
  EXPECT_EQ(unique.size(), 75u);
}

TEST(Seeds, LoaderToleratesMissingMembersAndRejectsBrokenDocuments) {
  // A metaData of the wrong type is replaced by an empty array, and a missing adminRole stays
  // null; neither raises an error.
  Seeds seeds = load_seeds(R"({"metaData": {"not": "a list"}})");
  EXPECT_EQ(seeds.metaData, Json::array());
  EXPECT_TRUE(seeds.adminRole.is_null());

  // Valid JSON whose top level is not an object gets the same defaults.
  seeds = load_seeds(R"([1, 2])");
  EXPECT_EQ(seeds.metaData, Json::array());
  EXPECT_TRUE(seeds.adminRole.is_null());

  // Only text that does not parse is fatal, and the message must begin with the document's name.
  // Another exception type would not be caught here and would fail the test.
  try {
    load_seeds("{\"metaData\": [");
    FAIL() << "a broken document must stop";
  } catch (const FatalError& e) {
    EXPECT_TRUE(e.message.starts_with("seeds.json")) << e.message;
  }
}

TEST(EmbeddedErrorTable, ParsesWithAllCodesAndLinks) {
  const auto document = embedded_document("errors.json");
  ASSERT_TRUE(document.has_value());
  // With exceptions off, a syntax error gives a discarded value, which the is_object assertion
  // below turns into a test failure.
  const Json table = Json::parse(*document, nullptr, /*allow_exceptions=*/false);
  ASSERT_TRUE(table.is_object());
  const Json& messages = table["MS_ERROR"];
  const Json& links = table["HELP_LINK_ERROR"];
  ASSERT_TRUE(messages.is_object());
  ASSERT_TRUE(links.is_object());
  EXPECT_EQ(messages.size(), 191u);
  EXPECT_EQ(links.size(), 4u);
  for (const auto& [code, text] : messages.items()) {
    EXPECT_TRUE(text.is_string() && !text.get<std::string>().empty()) << code;
  }
  // With the size of 4 checked above, finding these four codes proves that the link table holds
  // nothing else. Each must have a message too.
  for (const char* code : {"CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY", "CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM",
                           "CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY", "VERIFY_NOT_MATCH"}) {
    // contains comes first because indexing a const object needs the key to exist.
    EXPECT_TRUE(links.contains(code) && links[code].is_string()) << code;
    EXPECT_TRUE(messages.contains(code)) << code;
  }

  // Depends on the parsed object keeping document order.
  EXPECT_EQ(messages.begin().key(), "FORBIDDEN");
  EXPECT_EQ(messages["NOT_EXIST_ORDER"], "Không tồn tại đơn hàng");
  EXPECT_EQ(messages["INVALID_DATA"], "Dữ liệu chưa hợp lệ");
  EXPECT_EQ(messages["doubleTxId"], "Đường truyền mạng không ổn định!");
  EXPECT_EQ(messages["INVALID_INGREDIENTS"],
            "Dữ liệu sản phẩm thành phần không hợp lệ, có thể bị  trùng lặp hoặc lồng nhau");
  // Codes answered with the generic fallback text must stay out of the table.
  for (const char* code : {"validate", "DB_ERROR", "TypeError", "TOO_MANY_CLASSIFIES", "CAN_NOT_DELETE_PAYBOOK_HAS_HISTORY",
                           "not_exist_order"}) {
    // Keys are case-sensitive: "not_exist_order" must be absent although "NOT_EXIST_ORDER" is
    // present.
    EXPECT_FALSE(messages.contains(code)) << code;
  }
}
