// The contact lists' condition list, filter, search and statements, in
// process over a synced database.
#include <gtest/gtest.h>

#include "bound_values.hpp"
#include "db_fixture.hpp"
#include "modules/contact/list_conditions.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Builds condition lists for the contact lists, renders them to SQL text with bound values, and
// runs some of them on a small database. A list starts from the base conditions (shop and active),
// then takes filter entries and a search entry, and is rendered only at the end, so fragments and
// values must keep the same order. The filter, phone and page tests are pure and need no database.
// The others use a fixture that inserts contacts and returns the matching ids in id order.
constexpr const char* kListShop = "shop-1";

struct ContactListDb : ::testing::Test {
  SyncedDb db{Json{{"shopId", kListShop}}};

  std::string add(const std::string& id, const std::string& name, Json extra = Json::object()) {
    extra["contactId"] = id;
    // A shopId given by the caller wins, which lets a test place a contact in another shop; id,
    // name and search text are overwritten whatever the caller passed.
    extra["shopId"] = extra.value("shopId", kListShop);
    extra["fullName"] = name;
    extra["textSearch"] = normalize_search_text({std::string_view(name)});
    auto row = insert_row(db.conn, "Contacts", extra);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(row) << (row ? "" : row.error().text());
    return id;
  }
  // Sorted by id ascending with no limit or offset, so expected results can be written as plain id
  // lists. A failed select records a failure and gives an empty list.
  std::vector<std::string> ids(const SqlConditionList& list) {
    auto found = select_contact_id_page(db.conn, list, {contact_column_term("contactId", false)}, std::nullopt,
                                        std::nullopt);
    EXPECT_TRUE(found) << (found ? "" : found.error().text());
    return found ? *found : std::vector<std::string>{};
  }
  // The base list with a search added.
  std::vector<std::string> search(std::string_view text) {
    SqlConditionList list = contact_base_conditions(kListShop);
    auto added = add_contact_text_search_condition(db.conn, kListShop, list, text);
    EXPECT_TRUE(added);
    return ids(list);
  }
};

// Every kind of entry in one list: the later labels entry takes the no-label
// entry's place, before the search entry, and the values follow the
// fragments in that order.
TEST_F(ContactListDb, FragmentsAndValuesStandInInsertionOrder) {
  // With no conditions the text is "1", which is true for each row, so it still stands as a valid
  // WHERE expression.
  EXPECT_EQ(render_contact_where(SqlConditionList{}).sql, "1");

  SqlConditionList list = contact_base_conditions(kListShop);
  // The price list values are bound as numbers, and "x" becomes 0 rather than being left out. The
  // empty setReward counts as false, hence disablePoint = 1. The labels are bound as text, so 5
  // becomes "5".
  apply_contact_filter_conditions(
      list, Json::parse(R"({"priceListIds": ["2", 3, "x"], "setReward": "", "setLabel": false, "labels": ["3", 5]})"));
  auto search = add_contact_text_search_condition(db.conn, kListShop, list, "  Nguyen VAN ");
  ASSERT_TRUE(search);
  EXPECT_EQ(search->lowered, "nguyen van");
  EXPECT_EQ(search->tokens, (std::vector<std::string>{"nguyen", "van"}));

  SqlText where = render_contact_where(list);
  EXPECT_EQ(where.sql,
            "(\"shopId\" = ?) AND (\"active\" = 1) AND (\"priceListId\" IN (?,?,?)) AND (\"disablePoint\" = ?) AND "
            "(EXISTS (SELECT 1 FROM \"Contacts_labelIds\" WHERE \"_id\" = \"Contacts\".\"contactId\" AND \"value\" IN "
            "(?,?))) AND ((instr(' ' || COALESCE(\"textSearch\", '') || ' ', ?) > 0 AND instr(' ' || "
            "COALESCE(\"textSearch\", '') || ' ', ?) > 0) OR instr(\"textSearch\", ?) > 0)");
  // Ten values for ten question marks: one shop, three price lists, one disablePoint, two labels
  // and three for the search; active = 1 is written into the SQL and binds nothing. The words
  // carry a space on both sides because the column is padded the same way, which makes instr match
  // whole words only.
  EXPECT_EQ(bound_values_text(where.params),
            (std::vector<std::string>{"t:shop-1", "r:2.000000", "r:3.000000", "r:0.000000", "i:1", "t:3", "t:5",
                                      "t: nguyen ", "t: van ", "t:nguyen van"}));

  // Relaxing drops the two whole-word tests with their values and keeps the phrase, so eight
  // values remain and the phrase is still the last.
  relax_contact_word_search(list, search->tokens);
  where = render_contact_where(list);
  EXPECT_TRUE(where.sql.ends_with("\"value\" IN (?,?))) AND (instr(\"textSearch\", ?) > 0)")) << where.sql;
  EXPECT_EQ(bound_value_text(where.params.back()), "t:nguyen van");

  remove_named_condition(list, "labelIds");
  // Removing the labels takes their two values along: 1 shop + 3 price lists + 1 disablePoint + 1
  // phrase = 6. A value left behind would shift those after it.
  EXPECT_EQ(render_contact_where(list).params.size(), 6u);
}

TEST(ContactFilter, FallbacksAndTheEntriesEachValueAdds) {
  struct Case {
    const char* filter;  // the parameter's text; nullptr: none
    const char* where;   // after the two base fragments
    std::vector<std::string> values;
    bool plain = true;  // the unfiltered list's filter
  };
  // The value bound for setReward is inverted, since the column says that points are disabled:
  // true binds 0 and 0 binds 1. A setLabel of true adds no condition, yet the filter no longer
  // counts as the default one. Null, an empty array and a string in place of an array all count as
  // not set.
  const Case cases[] = {
      {nullptr, "", {}},
      {"", "", {}},
      {"not json", "", {}},
      {"[1, 2]", "", {}},
      {"{\"setReward\": null, \"labels\": [], \"priceListIds\": \"1\"}", "", {}},
      {"{\"setReward\": true}", " AND (\"disablePoint\" = ?)", {"i:0"}, false},
      {"{\"setReward\": 0}", " AND (\"disablePoint\" = ?)", {"i:1"}, false},
      {"{\"setLabel\": 0}", " AND (COALESCE(\"labelIds_n\", 0) IN (0, -1))", {}, false},
      {"{\"setLabel\": true}", "", {}, false},
      {"{\"setLabel\": 1}", "", {}, false},
  };
  for (const auto& c : cases) {
    std::string text = c.filter ? c.filter : "";
    // A missing parameter is passed as a null pointer and an empty one as a pointer to empty text;
    // both must end in the default filter.
    Json filter = parse_contact_filter(c.filter ? &text : nullptr);
    SqlConditionList list = contact_base_conditions(kListShop);
    apply_contact_filter_conditions(list, filter);
    SqlText where = render_contact_where(list);
    EXPECT_EQ(where.sql, std::string("(\"shopId\" = ?) AND (\"active\" = 1)") + c.where) << text;
    std::vector<std::string> values{"t:shop-1"};
    values.insert(values.end(), c.values.begin(), c.values.end());
    EXPECT_EQ(bound_values_text(where.params), values) << text;
    EXPECT_EQ(is_default_contact_filter(filter), c.plain) << text;
  }
  EXPECT_EQ(parse_contact_filter(nullptr), default_contact_filter());
}

TEST(ContactPhoneSearch, NationalFormsBecomeTenDigitsOthersStayAsSent) {
  // A form is rewritten when its digits are ten with a leading 0, or nine after 84, +84 or 0084:
  // +84 91.234.5678 gives 0 and 912345678. Nine digits without a prefix, eight after +84, or a
  // letter inside leave the text untouched, spaces included.
  const std::pair<const char*, const char*> cases[] = {
      {"0912 345 678", "0912345678"},
      {"(091) 234-5678", "0912345678"},
      {"+84912345678", "0912345678"},
      {" +84 91.234.5678 ", "0912345678"},
      {"84912345678", "0912345678"},
      {"0084912345678", "0912345678"},
      {"912 345 678", "912 345 678"},
      {"09123a5678", "09123a5678"},
      {"+8491234567", "+8491234567"},
      {"   ", "   "},
      {"Lan Anh", "Lan Anh"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(normalize_phone_search_text(std::string(text)), std::optional<std::string>(expected)) << text;
  EXPECT_EQ(normalize_phone_search_text(std::nullopt), std::nullopt);
}

TEST(ContactPageIndex, CountsFromOneAndSaturates) {
  // The page is cut to a whole number and lowered by one: "2.9" gives 2 - 1 = 1. "0" and "x" fall
  // back to the first page, but "0.5" is not zero before the cut and gives -1. Huge pages stop at
  // the ends of the 64-bit range, and the lowest one is not lowered further, which would overflow.
  const std::pair<Json, std::int64_t> cases[] = {
      {Json::object(), 0},
      {Json{{"page", "0"}}, 0},
      {Json{{"page", "1"}}, 0},
      {Json{{"page", " 3 "}}, 2},
      {Json{{"page", "2.9"}}, 1},
      {Json{{"page", "0.5"}}, -1},
      {Json{{"page", "-2"}}, -3},
      {Json{{"page", "x"}}, 0},
      {Json{{"page", "1e300"}}, std::numeric_limits<std::int64_t>::max() - 1},
      {Json{{"page", "-1e300"}}, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& [request, index] : cases) EXPECT_EQ(contact_page_index(request), index) << request.dump();
}

// One word without marks matches the stored search text anywhere; the same
// word with a mark scans the names instead, so only a name holding the
// marked word matches; a two-word search needs both whole words or the
// whole text.
TEST_F(ContactListDb, SearchFindsByTextByMarkedNameAndByWords) {
  add("c1", "Nguyễn Văn Lân");
  add("c2", "Lan");
  add("c3", "Trần Văn Nguyên");
  add("c4", "Lân khác tiệm", Json{{"shopId", "other"}});
  add("c5", "Lân đã xoá", Json{{"active", false}});
  add("c6", "Vanguyen");

  EXPECT_EQ(search("lan"), (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(search("Lân"), (std::vector<std::string>{"c1"}));
  // Whole words in any order, or the whole text anywhere.
  EXPECT_EQ(search("van nguyen"), (std::vector<std::string>{"c1", "c3"}));
  // Neither piece is a whole word, so only the phrase can match: "nguyen van lan" holds "yen va",
  // while "tran van nguyen" has the words the other way round.
  EXPECT_EQ(search("yen va"), (std::vector<std::string>{"c1"}));

  SqlConditionList list = contact_base_conditions(kListShop);
  ASSERT_TRUE(add_contact_text_search_condition(db.conn, kListShop, list, "Lân"));
  // The names are scanned while the condition is being added, and the ids found are bound as one
  // JSON array, so the rendered list carries a fixed set of contacts.
  EXPECT_EQ(bound_value_text(render_contact_where(list).params.back()), "t:[\"c1\"]");
}

TEST_F(ContactListDb, PagesLoadInIdOrderAndCount) {
  for (const char* id : {"a", "b", "c", "d"}) add(id, std::string("Khách ") + id);
  SqlConditionList list = contact_base_conditions(kListShop);
  // Descending order is d, c, b, a; skipping one and taking two leaves c and b.
  auto page = select_contact_id_page(db.conn, list, {contact_column_term("contactId", true)}, 2, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, (std::vector<std::string>{"c", "b"}));
  // A negative offset skips nothing, and no limit returns the rest.
  auto tail = select_contact_id_page(db.conn, list, {contact_column_term("contactId", true)}, std::nullopt, -5);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->size(), 4u);

  // The rows follow the order asked for, not the id order; the unknown id is passed over and the
  // second b is not repeated.
  auto rows = load_contacts_in_order(db.conn, {"b", "zz", "a", "b"}, {"fullName"});
  ASSERT_TRUE(rows);
  EXPECT_EQ(Json(*rows), Json::parse(R"([{"fullName": "Khách b"}, {"fullName": "Khách a"}])"));

  auto n = count_contacts_where(db.conn, list);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 4);
}

}  // namespace
