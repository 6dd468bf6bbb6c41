// First-run set-up, the local status and the active-shop answer, through the
// real server; the rows set-up leaves behind are read from the database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/seeds.hpp"
#include "store/metadata.hpp"
#include "text/json_fields.hpp"
#include "shop/shop_record.hpp"
#include "db_fixture.hpp"
#include "shop_fixture.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using mirel::test::TempDir;
using mirel::test::TestServer;
using mirel::test::keys_of;
using mirel::test::TJson;
namespace fs = std::filesystem;

namespace {

Json one_row(DbConn& conn, std::string_view table) {
  auto rows = select_rows(conn, table, StoreQuery{});
  if (!rows) throw std::runtime_error(rows.error().text());
  EXPECT_EQ(rows->size(), 1u) << table;
  return rows->empty() ? Json() : rows->front();
}

TJson setup_body(std::string name, std::string pin) {
  TJson body = TJson::object();
  body["shopName"] = std::move(name);
  body["pin"] = std::move(pin);
  return body;
}

TJson invalid_data(const std::string& message) { return TJson{{"error", "ERROR"}, {"ms", message}}; }

const std::string kNameMessage = "Tên cửa hàng không hợp lệ";
const std::string kPinMessage = "Mã PIN gồm 4-8 chữ số";
const std::string kHasShopMessage = "Máy này đã có cửa hàng";

httplib::Result post_raw(TestServer& s, const std::string& path, const std::string& body, const char* type) {
  auto c = s.client();
  return type ? c.Post(path, s.headers(), body, type) : c.Post(path, s.headers(), body, "text/plain");
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<TestServer>(dir.path);
    ASSERT_TRUE(server->wait_ready()) << server->err();
  }
  TempDir dir;
  std::unique_ptr<TestServer> server;
};

TEST_F(Setup, RefusalsWriteNothing) {
  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", false}, {"hasPin", false}}));

  std::string name151;
  for (int i = 0; i < 151; ++i) name151 += "ệ";
  struct Case {
    TJson body;
    std::string message;
  } cases[] = {
      {setup_body("   ", "1234"), kNameMessage},
      {setup_body("", "1234"), kNameMessage},
      {setup_body(name151, "1234"), kNameMessage},
      {setup_body(" \u3000 ", "12"), kNameMessage},  // the name is checked before the PIN
      {setup_body("Shop", "123"), kPinMessage},
      {setup_body("Shop", "123456789"), kPinMessage},
      {setup_body("Shop", "12a4"), kPinMessage},
      {setup_body("Shop", " 1234"), kPinMessage},
      {setup_body("Shop", "\u0661\u0662\u0663\u0664"), kPinMessage},  // digits, but not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(server->post("/local/setup", c.body), invalid_data(c.message)) << c.body.dump();

  // Bodies the typed reader refuses before the handler runs.
  struct Raw {
    std::string body;
    const char* type;
    int status;
    std::string prefix;
  } raws[] = {
      {R"({"shopName":"Shop","pin":"1234"})", nullptr, 415, "Expected request with `Content-Type: application/json`"},
      {R"({"shopName":"Shop",)", "application/json", 400, "Failed to parse the request body as JSON: "},
      {R"({"pin":"1234"})", "application/json", 422, "Failed to deserialize the JSON body into the target type: "},
      {R"({"shopName":"Shop"})", "application/json", 422, "Failed to deserialize the JSON body into the target type: "},
      {R"({"shopName":"Shop","pin":1234})", "application/json", 422, "Failed to deserialize"},
      {R"({"shopName":"Shop","pin":"1234","businessTypeIds":["a",1]})", "application/json", 422,
       "Failed to deserialize"},
      {R"({"shopName":"Shop","pin":"1234","pin":"5678"})", "application/json", 422, "Failed to deserialize"},
  };
  for (const auto& r : raws) {
    auto res = post_raw(*server, "/local/setup", r.body, r.type);
    ASSERT_TRUE(res) << r.body;
    EXPECT_EQ(res->status, r.status) << r.body;
    EXPECT_TRUE(res->body.starts_with(r.prefix)) << r.body << " -> " << res->body;
  }

  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", false}, {"hasPin", false}}));
  auto db = open_server_db(*server);
  auto shops = count_rows_where(db, "Shops", {});
  ASSERT_TRUE(shops);
  EXPECT_EQ(*shops, 0);
  EXPECT_FALSE(kv_get(db, "ownerId").value());
}

TEST_F(Setup, CreatesTheShopAndLogsIn) {
  std::string name150;
  for (int i = 0; i < 150; ++i) name150 += "ệ";  // 150 characters, 450 bytes
  TJson body = setup_body("  " + name150 + "\t", "12345678");
  body["businessTypeIds"] = {"b2", "b1"};
  body["somethingElse"] = 7;
  TJson reply = server->post("/local/setup", body);
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "token", "shopId", "userId", "freshToken", "expiresIn"}));
  EXPECT_TRUE(std::regex_match(reply["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(reply["freshToken"], "");
  EXPECT_EQ(reply["expiresIn"], 315360000);
  const std::string shop_id = reply["shopId"], owner_id = reply["userId"], token = reply["token"];

  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", true}, {"hasPin", true}}));
  // The set-up token is live at once.
  EXPECT_EQ(server->get("/shop/active", token)["error"], nullptr);

  // A second set-up is refused, but a bad PIN is still named first.
  EXPECT_EQ(server->post("/local/setup", setup_body("Other", "1234")), invalid_data(kHasShopMessage));
  EXPECT_EQ(server->post("/local/setup", setup_body("Other", "12")), invalid_data(kPinMessage));

  auto db = open_server_db(*server);
  EXPECT_EQ(kv_get(db, "shopId").value(), std::optional<std::string>(shop_id));
  EXPECT_EQ(kv_get(db, "ownerId").value(), std::optional<std::string>(owner_id));
  auto pin_hash = kv_get(db, "pinHash").value();
  ASSERT_TRUE(pin_hash);
  EXPECT_TRUE(std::regex_match(*pin_hash, std::regex("[0-9a-f]{32}:[0-9a-f]{64}"))) << "salted hash, never the PIN";

  Json shop = one_row(db, "Shops");
  EXPECT_EQ(shop["shopId"], shop_id);
  EXPECT_EQ(shop["shopName"], name150);
  EXPECT_EQ(shop["ownerId"], owner_id);
  EXPECT_TRUE(std::regex_match(shop["shopCode"].get<std::string>(), std::regex("[1-9]{6}")));
  EXPECT_EQ(shop["noCustomer"], 1);
  EXPECT_EQ(shop["currency"], "VND");
  EXPECT_EQ(shop["businessTypeIds"], (Json{"b2", "b1"}));
  EXPECT_EQ(shop["mapSourceMoney"],
            (Json{{"5be899f0-d00b-5992-8d6e-0f4da70c5d86", 0}, {"c434b087-7990-5654-af4e-16fbb81eb84e", 0}}));
  const std::vector<std::string> entry_keys = {"id", "groupKey", "label", "noChange", "createdAt", "updatedAt"};
  struct Group {
    const char* column;
    const char* group;
    std::size_t size;
  } groups[] = {{"typesOfMoney", "initTypesOfMoney", 2},
                {"feeClassifies", "initFeeClassifies", 23},
                {"incomeClassifies", "initIncomeClassifies", 11},
                {"importClassifies", "initImportClassifies", 3},
                {"exportClassifies", "initExportClassifies", 5}};
  for (const auto& g : groups) {
    const Json& list = shop[g.column];
    ASSERT_EQ(list.size(), g.size) << g.column;
    // The seed order, with the seed ids.
    std::vector<Json> seed;
    for (const auto& m : SEEDS().metaData)
      if (m["groupKey"] == g.group) seed.push_back(m);
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(keys_of(list[i]), entry_keys) << g.column;
      EXPECT_EQ(list[i]["id"], seed[i]["id"]) << g.column << i;
      EXPECT_EQ(list[i]["label"], seed[i]["label"]) << g.column << i;
      EXPECT_EQ(list[i]["groupKey"], g.group);
      EXPECT_EQ(list[i]["noChange"], seed[i].value("noChange", false)) << g.column << i;
    }
  }
  EXPECT_EQ(shop["typesOfMoney"][0]["label"], "Tiền mặt");
  EXPECT_EQ(shop["incomeClassifies"][0]["id"], "6ef12397-0278-52f5-9e08-c12eb8086068");

  Json owner = one_row(db, "Employees");
  EXPECT_EQ(owner["userId"], owner_id);
  EXPECT_EQ(owner["shopId"], shop_id);
  EXPECT_EQ(owner["roles"], SEEDS().adminRole);
  EXPECT_EQ(owner["nameUserInShop"], "Chủ Shop");
  EXPECT_EQ(owner["active"], true);

  Json walk_in = one_row(db, "Contacts");
  EXPECT_EQ(walk_in["contactId"], shop_id);
  EXPECT_EQ(walk_in["shopId"], shop_id);
  EXPECT_EQ(walk_in["employeeId"], owner_id);
  EXPECT_EQ(walk_in["fullName"], "Khách lẻ");
  EXPECT_EQ(walk_in["phone"], "0999999999");
  const std::string code = walk_in["contactCode"];
  EXPECT_TRUE(std::regex_match(code, std::regex("([1-9][ABCDEFGHKLMNPQRSTUVWXYZ]){3}"))) << code;
  EXPECT_EQ(walk_in["textSearch"], normalize_search_text({"0999999999", "Khách lẻ", std::string_view(code)}));
  EXPECT_EQ(walk_in["isCustomer"], true);
  EXPECT_EQ(walk_in["isSupplier"], false);
  EXPECT_EQ(walk_in["groupId"], 1);

  Json settings = one_row(db, "SettingShops");
  EXPECT_EQ(settings["shopId"], shop_id);
  EXPECT_EQ(settings["taxDataStatus"], "completed");
}

TEST_F(Setup, WithoutPinAndWithoutTheWalletMoneyType) {
  {
    // A label of an earlier seed version that set-up leaves out of the money types.
    auto db = open_server_db(*server);
    ASSERT_TRUE(db.exec("INSERT INTO MetaData (id, groupKey, label, noChange) "
                        "VALUES ('wallet-id', 'initTypesOfMoney', 'Ví điện tử', 0)"));
  }
  TJson reply = server->post("/local/setup", setup_body("Tiệm", ""));
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  EXPECT_EQ(server->get("/local/status"), (TJson{{"error", nullptr}, {"hasShop", true}, {"hasPin", false}}));

  auto db = open_server_db(*server);
  EXPECT_FALSE(kv_get(db, "pinHash").value());
  Json shop = one_row(db, "Shops");
  EXPECT_EQ(shop["businessTypeIds"], Json::array());
  ASSERT_EQ(shop["typesOfMoney"].size(), 2u);
  for (const auto& e : shop["typesOfMoney"]) EXPECT_NE(e["label"], "Ví điện tử");

  // No PIN: any PIN unlocks.
  EXPECT_EQ(server->post("/local/unlock", {{"pin", "whatever"}})["error"], nullptr);
}

TEST_F(Setup, ActiveShopAnswer) {
  EXPECT_EQ(server->get("/shop/active"), (TJson{{"error", "not auth"}}));
  TJson reply = server->post("/local/setup", setup_body("Tiệm Hoa", "1234"));
  ASSERT_EQ(reply["error"], nullptr) << reply.dump();
  const std::string shop_id = reply["shopId"], owner_id = reply["userId"], token = reply["token"];

  TJson active = server->get("/shop/active", token);
  ASSERT_EQ(active["error"], nullptr) << active.dump();
  EXPECT_EQ(keys_of(active), (std::vector<std::string>{"error", "shop", "listShops", "employeeId", "activeShiftId",
                                                       "roles", "listEmployees"}));
  const std::vector<std::string> shop_columns = {
      "shopId", "shopPhone", "shopPhone2", "shopName", "wallImage", "avatar", "bannerImages", "bankInfo",
      "noUnitProduct", "productCategories", "productLabels", "description", "domain", "billSettings",
      "stampBarcodeSettings", "stampProductSettings", "desks", "address", "ownerId", "connectedShippingAgents",
      "currency", "importClassifies", "exportClassifies", "extraClassifiesFee", "extraClassifiesIncome",
      "feeClassifies", "incomeClassifies", "shippingFeeSettings", "socialNetwork", "typesOfMoney", "pointSettings",
      "marketingCamps", "noCustomer", "noSupplier", "saleSettings", "menuSettings", "shopCode", "priceLists",
      "filterSettings", "orderLabels", "contactLabels", "importLabels", "productSettings", "groupContacts",
      "productRoses", "businessTypeIds", "accountingMode"};
  const auto& shop = active["shop"];
  const auto shop_keys = keys_of(shop);
  EXPECT_EQ(std::set<std::string>(shop_keys.begin(), shop_keys.end()),
            std::set<std::string>(shop_columns.begin(), shop_columns.end()));
  EXPECT_EQ(shop_keys.size(), shop_columns.size());
  EXPECT_EQ(shop["shopId"], shop_id);
  EXPECT_EQ(shop["shopName"], "Tiệm Hoa");
  EXPECT_TRUE(shop["billSettings"].is_object()) << "JSON columns come as values, not text";
  EXPECT_EQ(shop["typesOfMoney"].size(), 2u);

  ASSERT_EQ(active["listShops"].size(), 1u);
  const auto& summary = active["listShops"][0];
  EXPECT_EQ(keys_of(summary), (std::vector<std::string>{"shopId", "ownerId", "shopName", "domain", "description",
                                                        "avatar", "bannerImages", "shopCode", "shopPhone2",
                                                        "shopPhone"}));
  EXPECT_EQ(summary["shopId"], shop_id);
  EXPECT_EQ(summary["ownerId"], owner_id);
  EXPECT_EQ(summary["domain"], nullptr);
  EXPECT_EQ(active["employeeId"], owner_id);
  EXPECT_EQ(active["activeShiftId"], nullptr);
  EXPECT_EQ(active["roles"], SEEDS().adminRole);
  EXPECT_EQ(active["listEmployees"],
            (TJson::array({TJson{{"apiKey", nullptr}, {"userId", owner_id}, {"nameUserInShop", "Chủ Shop"},
                                 {"active", true}}})));
  EXPECT_EQ(keys_of(active["listEmployees"][0]),
            (std::vector<std::string>{"apiKey", "userId", "nameUserInShop", "active"}));

  {
    auto db = open_server_db(*server);
    // Shifts: only the owner's open shifts of this shop count, newest first;
    // a shift never closed has isClosed null.
    ASSERT_TRUE(db.exec(
        "INSERT INTO Shifts (shiftId, shopId, employeeId, isClosed, createdAt) VALUES "
        "('older-open', '" + shop_id + "', '" + owner_id + "', 0, '2025-01-01T00:00:00.000Z'),"
        "('newer-open', '" + shop_id + "', '" + owner_id + "', NULL, '2025-01-02T00:00:00.000Z'),"
        "('closed', '" + shop_id + "', '" + owner_id + "', 1, '2025-01-03T00:00:00.000Z'),"
        "('other-employee', '" + shop_id + "', 'someone', 0, '2025-01-04T00:00:00.000Z'),"
        "('other-shop', 'elsewhere', '" + owner_id + "', 0, '2025-01-05T00:00:00.000Z')"));
    // Lists stored as null come back as empty lists; contactLabels stays null.
    ASSERT_TRUE(update_rows(db, "Shops", Json{{"typesOfMoney", nullptr}, {"groupContacts", nullptr},
                                               {"contactLabels", nullptr}},
                            {StoreFilter::Eq("shopId", shop_id)}));
  }
  active = server->get("/shop/active", token);
  ASSERT_EQ(active["error"], nullptr) << active.dump();
  EXPECT_EQ(active["activeShiftId"], "newer-open");
  EXPECT_EQ(active["shop"]["typesOfMoney"], TJson::array());
  EXPECT_EQ(active["shop"]["groupContacts"], TJson::array());
  EXPECT_EQ(active["shop"]["contactLabels"], nullptr);

  {
    auto db = open_server_db(*server);
    ASSERT_TRUE(db.exec("UPDATE Shifts SET isClosed = 1"));
  }
  EXPECT_EQ(server->get("/shop/active", token)["activeShiftId"], nullptr);

  {
    // A session whose shop row is gone is no session.
    auto db = open_server_db(*server);
    ASSERT_TRUE(kv_set(db, "shopId", "no-such-shop"));
  }
  EXPECT_EQ(server->get("/shop/active", token), (TJson{{"error", "not auth"}}));
}

// ---- the shop record helpers, on a synced database of their own ----

TEST(ShopRecord, UpdateShopRowWritesColumnsOnly) {
  mirel::test::SyncedDb db;
  ASSERT_TRUE(db.conn.is_open());
  DbConn& conn = db.conn;

  // The labels of a group come in row order with the seed ids.
  auto money = load_metadata_group(conn, "initTypesOfMoney");
  ASSERT_TRUE(money);
  ASSERT_EQ(money->size(), 2u);
  EXPECT_EQ((*money)[0]["id"], "5be899f0-d00b-5992-8d6e-0f4da70c5d86");
  EXPECT_EQ((*money)[0]["noChange"], true);
  EXPECT_EQ(load_metadata_group(conn, "no such group").value(), Json::array());

  Json created = insert_row(conn, "Shops", Json{{"shopName", "A"}, {"updatedAt", "2020-01-01T00:00:00.000Z"},
                                                {"productLabels", {{{"id", "1"}, {"label", "x"}},
                                                                   {{"id", "2"}, {"label", "y"}}}}})
                     .value();
  const std::string id = created["shopId"];
  ASSERT_TRUE(update_shop_row(conn, id, Json{{"shopName", "B"}, {"notAColumn", 1},
                                            {"productLabels", {{{"id", "3"}, {"label", "z"}}}}}));
  Json shop = get_shop_or_not_exist(conn, id).value();
  EXPECT_EQ(shop["shopName"], "B");
  EXPECT_FALSE(shop.contains("notAColumn"));
  EXPECT_EQ(shop["productLabels"], (Json::array({Json{{"id", "3"}, {"label", "z"}}})));
  EXPECT_NE(shop["updatedAt"], "2020-01-01T00:00:00.000Z");

  ASSERT_TRUE(update_shop_row(conn, id, Json{{"shopId", "other"}}));
  EXPECT_TRUE(get_shop_or_not_exist(conn, id)) << "the id is never changed";
  ASSERT_TRUE(update_shop_row(conn, "missing", Json{{"shopName", "C"}})) << "no row is no error";
  auto missing = get_shop_or_not_exist(conn, "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ApiError::Kind::Code);
  EXPECT_EQ(missing.error().code(), "NOT_EXIST_SHOP");
}

TEST(ShopRecord, ValueHelpers) {
  struct Case {
    Json value;
    bool number_like;
  } cases[] = {{5, true},      {-2.5, true},  {" 12.5 ", true}, {"1e3", true},    {"\u00a07\u00a0", true},
               {"", false},    {"  ", false}, {"12a", false},   {"inf", false},   {"nan", false},
               {"1e999", false}, {nullptr, false}, {true, false}, {Json::array({1}), false}};
  for (const auto& c : cases) EXPECT_EQ(is_number_like(c.value), c.number_like) << c.value.dump();
  EXPECT_TRUE(is_number_like(std::string("5"))) << "text arguments keep the text reader";

  const Json row = {{"b", 2}, {"a", 1}, {"list", {1, 2}}, {"obj", {{"k", true}}}, {"text", "x"}, {"nothing", nullptr}};
  Json picked = pick_json_fields(row, {"a", "missing", "b"});
  EXPECT_EQ(picked.dump(), R"({"a":1,"b":2})") << "list order, missing keys dropped";
  EXPECT_EQ(clone_json_array_field(row, "list"), (Json{1, 2}));
  for (const char* k : {"text", "nothing", "missing", "obj"}) EXPECT_EQ(clone_json_array_field(row, k), Json::array());
  Json settings = object_field_or_empty(row, "obj");
  settings["k"] = false;
  EXPECT_EQ(row["obj"]["k"], true) << "an independent copy";
  for (const char* k : {"list", "nothing", "missing", "text"}) EXPECT_EQ(object_field_or_empty(row, k), Json::object());
}

}  // namespace
