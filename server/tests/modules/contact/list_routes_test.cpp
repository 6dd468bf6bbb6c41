// The contact screen's list routes through HTTP on a real contact book:
// request rules, walk-in-first paging with its count, filters, phone forms,
// the two-word search, sort orders and the reconcile routes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contact_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// A contact id in the UUID form, numbered.
std::string list_id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
  return text;
}

// Every byte but the unreserved ones percent-encoded.
std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::vector<std::string> ids_of(const TJson& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.is_object() ? row.value("contactId", "?") : row.dump());
  return out;
}

// 45 customers updated one second apart (list_id(44) newest), a supplier,
// a deleted customer and a customer of another shop; the walk-in customer
// is made the oldest, so only the walk-in-first rule puts it first.
struct ContactBook : ::testing::Test, ContactShop {
  std::vector<std::string> customers;  // newest change first

  void SetUp() override {
    DbConn conn = open_server_db(*server);
    auto add = [&](int n, Json extra) {
      extra["contactId"] = list_id(n);
      extra["shopId"] = extra.value("shopId", session.shopId);
      extra["fullName"] = extra.value("fullName", "Khách " + std::to_string(n));
      extra["textSearch"] = normalize_search_text({extra["fullName"].get_ref<const std::string&>()});
      extra["updatedAt"] = extra.value("updatedAt", "2025-01-01T00:00:" + two_digits(n % 60) + ".000Z");
      auto row = insert_row(conn, "Contacts", extra);
      ASSERT_TRUE(row) << row.error().text();
    };
    for (int n = 0; n < 45; ++n) add(n, Json::object());
    for (int n = 44; n >= 0; --n) customers.push_back(list_id(n));
    add(100, Json{{"isCustomer", false}, {"isSupplier", true}, {"noSupply", 2}});
    add(101, Json{{"active", false}});
    add(102, Json{{"shopId", "another-shop"}});
    auto walk_in = update_rows(conn, "Contacts", Json{{"updatedAt", "2020-01-01T00:00:00.000Z"}},
                               {StoreFilter::Eq("contactId", session.shopId)});
    ASSERT_TRUE(walk_in && *walk_in == 1);
  }
  static std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  TJson reconcile(TJson body) {
    for (const char* key : {"requireProvider", "needAll"})
      if (!body.contains(key)) body[key] = false;
    if (!body.contains("filter")) body["filter"] = TJson::object();
    return post("/contact/listV44/reconcile", body);
  }
  std::vector<std::string> slice(std::size_t from, std::size_t to) {
    return {customers.begin() + static_cast<std::ptrdiff_t>(from), customers.begin() + static_cast<std::ptrdiff_t>(to)};
  }
};

TEST_F(ContactBook, RequestRulesRefuseBeforeReading) {
  const std::string long_search(251, 'a');
  const std::string queries[] = {"page=0",   "page=abc",          "sortType=desc",         "sortBy=fullName",
                                 "filter=",  "requireProvider=1", "textSearch=" + long_search};
  for (const std::string& query : queries) {
    EXPECT_EQ(get("/contact/listV44?" + query), kValidate) << query;
    EXPECT_EQ(get("/contact/list?" + query), kValidate) << query;
  }
  EXPECT_EQ(post("/contact/listV44/reconcile", TJson{{"requireProvider", false}, {"filter", TJson::object()},
                                                     {"loadedCount", 1}}),
            kValidate);  // needAll missing
  for (const TJson& count : {TJson(10001), TJson(2.5), TJson(-1), TJson(nullptr)})
    EXPECT_EQ(reconcile({{"loadedCount", count}}), kValidate) << count.dump();
  EXPECT_EQ(reconcile({{"loadedCount", 1}, {"filter", nullptr}}), kValidate);

  TJson too_many = TJson::array();
  for (int n = 0; n < 501; ++n) too_many.push_back(list_id(n));
  for (const TJson& ids : {too_many, TJson::array(), TJson::array({"c-1"})}) {
    TJson body{{"requireProvider", false}, {"needAll", false}, {"filter", TJson::object()}, {"identities", ids}};
    EXPECT_EQ(post("/contact/listV44/reconcile/items", body), kValidate) << ids.size();
  }
  too_many.erase(too_many.size() - 1);  // 500 pass
  TJson body{{"requireProvider", false}, {"needAll", false}, {"filter", TJson::object()}, {"identities", too_many}};
  EXPECT_EQ(post("/contact/listV44/reconcile/items", body)["contacts"].size(), 45u);
}

// The unfiltered list: the walk-in customer and the 19 newest others, then
// pages shifted by one, with the count (every matching customer) only on the
// first page; a page past the end, however far, is empty.
TEST_F(ContactBook, WalkInCustomerHeadsTheFirstPageAndLaterPagesShiftByOne) {
  TJson first = get("/contact/listV44");
  ASSERT_EQ(first["error"], nullptr) << first.dump();
  std::vector<std::string> expected{session.shopId};
  for (const auto& id : slice(0, 19)) expected.push_back(id);
  EXPECT_EQ(ids_of(first["contacts"]), expected);
  EXPECT_EQ(first["count"], 46);
  EXPECT_EQ(first["contacts"][1].size(), 38u);  // the 35 screen columns and three more
  EXPECT_EQ(get("/contact/listV44?page=1&filter=not%20json"), first);

  TJson second = get("/contact/listV44?page=2");
  EXPECT_EQ(ids_of(second["contacts"]), slice(19, 39));
  EXPECT_EQ(second["count"], nullptr);
  EXPECT_EQ(ids_of(get("/contact/listV44?page=3")["contacts"]), slice(39, 45));
  for (const char* huge : {"460000000000000000", "1e300"}) {
    TJson page = get(std::string("/contact/listV44?page=") + huge);
    EXPECT_EQ(page, (TJson{{"error", nullptr}, {"contacts", TJson::array()}, {"count", nullptr}})) << huge;
  }

  // The reconcile route gives the same first ids.
  TJson forty = reconcile({{"loadedCount", 40}});
  std::vector<std::string> forty_ids{session.shopId};
  for (const auto& id : slice(0, 39)) forty_ids.push_back(id);
  EXPECT_EQ(forty["orderedIdentities"].get<std::vector<std::string>>(), forty_ids);
  EXPECT_EQ(forty["totalMatched"], 46);
  EXPECT_EQ(reconcile({{"loadedCount", 1}}),
            (TJson{{"error", nullptr}, {"orderedIdentities", {session.shopId}}, {"totalMatched", 46}}));
  EXPECT_EQ(reconcile({{"loadedCount", "0"}}),
            (TJson{{"error", nullptr}, {"orderedIdentities", TJson::array()}, {"totalMatched", 46}}));

  // The older list orders by id and gives no count; its walk-in shift is the same.
  std::vector<std::string> by_id = customers;
  by_id.push_back(list_id(100));  // no role condition there
  std::sort(by_id.rbegin(), by_id.rend());
  TJson older = get("/contact/list");
  EXPECT_EQ(older["contacts"][0]["contactId"], session.shopId);
  EXPECT_EQ(older["contacts"].size(), 20u);
  EXPECT_FALSE(older.contains("count"));
  EXPECT_EQ(ids_of(get("/contact/list?page=2")["contacts"]),
            std::vector<std::string>(by_id.begin() + 19, by_id.begin() + 39));
  EXPECT_TRUE(get("/contact/list?page=1e300")["contacts"].empty());
}

// A filter, a group, the suppliers or an order make a plain page of 20 in
// which the walk-in customer stands by the order like any other contact;
// all roles (customers and suppliers) keep it first and ignore the group.
TEST_F(ContactBook, FiltersGroupsRolesAndOrdersChooseTheListing) {
  set_contact(list_id(3), Json{{"disablePoint", true}, {"groupId", 2}, {"updatedAt", "2025-01-01T00:00:03.000Z"}});
  set_contact(list_id(4), Json{{"groupId", 2}, {"updatedAt", "2025-01-01T00:00:04.000Z"}});
  struct Case {
    std::string query;
    std::vector<std::string> head;  // the first ids
    std::size_t rows;
    int count;
  };
  const std::string walk_in = session.shopId;
  const Case cases[] = {
      {"filter=" + encoded(R"({"setReward":false})"), {list_id(3)}, 1, 1},
      {"filter=" + encoded(R"({"setLabel":0,"priceListIds":["0"]})"), {list_id(44)}, 20, 46},
      {"groupId=2", {list_id(4), list_id(3)}, 2, 2},
      {"requireProvider=true&groupId=2", {list_id(100)}, 1, 1},
      {"needAll=true&groupId=2", {walk_in, list_id(44)}, 20, 47},
      {"sortBy=updatedAt", slice(0, 20), 20, 46},  // a column without a direction: the default order
  };
  for (const auto& c : cases) {
    TJson page = get("/contact/listV44?" + c.query);
    ASSERT_EQ(page["error"], nullptr) << c.query << page.dump();
    std::vector<std::string> ids = ids_of(page["contacts"]);
    EXPECT_EQ(ids.size(), c.rows) << c.query;
    ids.resize(std::min(ids.size(), c.head.size()));
    EXPECT_EQ(ids, c.head) << c.query;
    EXPECT_EQ(page["count"], c.count) << c.query;
  }
  std::vector<std::string> last = slice(40, 45);  // no shift: 20 a page
  last.push_back(walk_in);
  EXPECT_EQ(ids_of(get("/contact/listV44?sortBy=updatedAt&sortType=DESC&page=3")["contacts"]), last);
}

TEST_F(ContactBook, PhoneFormsFindTheOneContact) {
  set_contact(list_id(7), Json{{"phone", "0912345678"}, {"textSearch", "0912345678 khach 7"}});
  for (const char* form : {"+84912345678", "84912345678", "0084912345678", "0912 345 678", "(091) 234-5678"}) {
    TJson page = get("/contact/listV44?textSearch=" + encoded(form));
    EXPECT_EQ(ids_of(page["contacts"]), std::vector<std::string>{list_id(7)}) << form;
    EXPECT_EQ(page["count"], 1) << form;
  }
}

// Two words: whole words and the whole text score, over the name's length;
// a two-word search that finds nothing is tried once more as a phrase, and
// the count follows it.
TEST_F(ContactBook, TwoWordSearchRanksAndRelaxesToThePhrase) {
  auto name = [&](int n, const std::string& full, const std::string& search) {
    set_contact(list_id(n), Json{{"fullName", full}, {"textSearch", search},
                                 {"lengthName", static_cast<std::int64_t>(full.size())}});
  };
  name(1, "Nguyen Van", "nguyen van");                // words and text: 0.26 / 10
  name(2, "Van Nguyen Hung", "van nguyen hung");      // words only: 0.06 / 15
  name(3, "Anguyen Van", "anguyen van");              // text only: 0.2 / 11
  name(4, "Tran Anguyen Vanh", "tran anguyen vanh");  // text only: 0.2 / 17
  TJson page = get("/contact/listV44?textSearch=" + encoded("Nguyen Van"));
  EXPECT_EQ(ids_of(page["contacts"]), (std::vector<std::string>{list_id(1), list_id(3), list_id(4), list_id(2)}));
  EXPECT_EQ(page["count"], 4);

  // Accented, the whole text matches no folded search text and no contact
  // holds both words: the phrase of the folded words finds the one holding it.
  TJson relaxed = get("/contact/listV44?textSearch=" + encoded("Nguyễn Vanh"));
  EXPECT_EQ(ids_of(relaxed["contacts"]), std::vector<std::string>{list_id(4)});
  EXPECT_EQ(relaxed["count"], 1);
}

TEST_F(ContactBook, SortOrders) {
  set_contact(list_id(1), Json{{"rewardPoint", 50}, {"spendMoney", 900}, {"debtFromBuyer", 10}});
  set_contact(list_id(2), Json{{"rewardPoint", 10}, {"spendMoney", 100}, {"hasTransaction", true}});
  set_contact(list_id(3), Json{{"rewardPoint", 30}, {"spendMoney", 500}, {"hasTransaction", true},
                               {"debtFromSeller", 70}});
  const std::pair<std::string, std::vector<std::string>> heads[] = {
      {"/contact/listV44?sortBy=rewardPoint&sortType=DESC", {list_id(1), list_id(3), list_id(2)}},
      // Customers who bought come first, each part by the column.
      {"/contact/listV44?sortBy=spendMoney&sortType=DESC", {list_id(3), list_id(2), list_id(1)}},
      {"/contact/listV44?sortBy=debt&sortType=DESC", {list_id(3), list_id(1)}},
      // The older list puts those who bought first for every column.
      {"/contact/list?sortBy=rewardPoint&sortType=DESC", {list_id(3), list_id(2), list_id(1)}},
  };
  for (const auto& [path, head] : heads) {
    std::vector<std::string> ids = ids_of(get(path)["contacts"]);
    ids.resize(head.size());
    EXPECT_EQ(ids, head) << path;
  }
  TJson ascending = reconcile({{"loadedCount", 100}, {"sortBy", "rewardPoint"}, {"sortType", "ASC"}});
  auto ids = ascending["orderedIdentities"].get<std::vector<std::string>>();
  ASSERT_EQ(ids.size(), 46u);
  EXPECT_EQ(std::vector<std::string>(ids.end() - 3, ids.end()), (std::vector<std::string>{list_id(2), list_id(3), list_id(1)}));
}

// Named contacts: each once, only those the list still matches, in the
// list's order rather than the order asked.
TEST_F(ContactBook, ReconcileItemsGiveMatchingContactsOnceInListOrder) {
  TJson body{{"requireProvider", false},
             {"needAll", false},
             {"filter", TJson::object()},
             {"identities", {list_id(2), list_id(9), list_id(2), list_id(100), list_id(101), list_id(102), kUnknownId}}};
  TJson answer = post("/contact/listV44/reconcile/items", body);
  EXPECT_EQ(ids_of(answer["contacts"]), (std::vector<std::string>{list_id(9), list_id(2)}));
  EXPECT_EQ(answer["contacts"][0].size(), 38u);

  body["needAll"] = "true";
  body["textSearch"] = "khach 9";
  EXPECT_EQ(ids_of(post("/contact/listV44/reconcile/items", body)["contacts"]), std::vector<std::string>{list_id(9)});
}

}  // namespace
