// PUT /shop/initShopData over HTTP: the body checks, the settings of a
// business type with their key order, the refusal of sample data for a
// shop that holds data, and the sample products of a café, a gas dealer
// and the general list with their stored pictures, once per shop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/embedded.hpp"
#include "media/media_names.hpp"
#include "shop/shop_record.hpp"
#include "shop_fixture.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// These ids go out as businessTypeIds. The known ones are texts of 36 characters, and the settings
// test cuts or lengthens one of them to get an id that matches nothing.
constexpr const char* kGas = "445d2ddc-ea10-58d9-8fdd-eb27650ac9b3";
constexpr const char* kCafe = "253e4bab-0a2b-5852-b9f1-fdc5c2786cff";
constexpr const char* kRental = "cb609755-906f-59b6-8361-265d24abc557";
constexpr const char* kKaraoke = "8e750774-d6b6-5cfb-a354-537db231a343";
constexpr const char* kOther = "3ae4dd4c-c5c5-53d6-994e-80f6bb7ae9b0";
constexpr const char* kNotNew = "Chỉ dùng dữ liệu mẫu khi khởi tạo cửa hàng mới.";
// These are the members of the shop row that are put back between two business types. A settings
// object left out of this list would carry the values of one type into the checks of the next.
const std::vector<std::string> kSettingKeys = {"menuSettings", "saleSettings", "billSettings", "productSettings",
                                               "filterSettings"};

// The sample flag and the currency are taken as JSON values so that a test can send a text, a
// number or null in their place. The types always go out as an array, and an empty vector gives an
// empty one.
TJson init_body(std::vector<std::string> types, TJson sample, TJson currency = "VND") {
  return {{"shopName", "Quán thử"}, {"currency", std::move(currency)}, {"businessTypeIds", std::move(types)},
          {"useSampleData", std::move(sample)}};
}

// Each test gets its own server and shop. Requests go over HTTP, while the helpers open the
// server's database directly, so a test compares what was stored and not only what the reply says.
class ShopInit : public ::testing::Test {
 protected:
  ShopFixture shop;

  // The row is written out and parsed again to turn the server's JSON type into the test's. A
  // failed read and a missing row both give null.
  TJson shop_row() {
    DbConn conn = open_server_db(*shop.server);
    auto row = find_shop_row(conn, shop.session.shopId);
    return row && *row ? TJson::parse((*row)->dump()) : TJson(nullptr);
  }
  // The shop's id is added to the prefix, so the prefix must bring its own colon. A missing key
  // and a failed read both come back empty.
  std::optional<std::string> kv(const std::string& prefix) {
    DbConn conn = open_server_db(*shop.server);
    auto value = kv_get(conn, prefix + shop.session.shopId);
    return value ? *value : std::nullopt;
  }
  // The shop's Products rows in the order they were made.
  std::vector<TJson> products() {
    DbConn conn = open_server_db(*shop.server);
    auto rows = select_rows(conn, "Products", StoreQuery{.filters = {StoreFilter::Eq("shopId", shop.session.shopId)},
                                                         .order = {row_id_order(false)}});
    std::vector<TJson> out;
    for (const Json& r : *rows) out.push_back(TJson::parse(r.dump()));
    return out;
  }
  std::filesystem::path images_dir() { return shop.server->data_dir() / "mirel-images"; }
  // Listing throws when the folder is missing or is not a folder, so this is for tests that leave
  // the picture folder in place.
  std::set<std::string> stored_images() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(images_dir()))
      names.insert(entry.path().filename().string());
    return names;
  }
  // A failed assertion here leaves only this helper; the calling test goes on with the failure
  // recorded.
  void seed(const char* table, const Json& row) {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(insert_row(conn, table, row));
  }
};

TEST_F(ShopInit, BodiesAreCheckedBeforeAnythingIsWritten) {
  const TJson before = shop_row();
  // One member of an otherwise valid body is replaced, so a refusal can only come from that
  // member.
  auto with = [](const char* key, TJson value) {
    TJson body = init_body({}, false);
    body[key] = std::move(value);
    return body;
  };
  TJson missing = init_body({}, false);
  missing.erase("useSampleData");
  // The currency of 251 characters is refused here and the one of 250 is stored below. The letter
  // takes more than one byte, so the limit counts characters and not bytes. One number among the
  // type ids refuses the whole list, and an absent sample flag is refused like a null one.
  for (const TJson& body : {with("currency", repeat("ệ", 251)), with("currency", 5), with("shopName", nullptr),
                            with("businessTypeIds", {kGas, 1}), with("businessTypeIds", kGas),
                            with("useSampleData", "yes"), with("useSampleData", 1), with("useSampleData", nullptr),
                            missing, TJson::array()}) {
    EXPECT_EQ(shop.put("/shop/initShopData", body), refusal(kInvalidDataMessage)) << body;
  }
  // One comparison after the loop covers all ten bodies, since a write by any of them would still
  // show in the row.
  EXPECT_EQ(shop_row(), before);
  EXPECT_FALSE(kv("shopInitialized:"));

  // The text "false" is accepted as a flag although "yes" and 1 are refused above. It counts as
  // no: the shop becomes initialised, but no sample flag is set and no product is made.
  ASSERT_EQ(shop.put("/shop/initShopData", init_body({}, "false", repeat("ệ", 250))), TJson({{"error", nullptr}}));
  TJson after = shop_row();
  EXPECT_EQ(after["currency"], repeat("ệ", 250));
  EXPECT_EQ(after["shopName"], "Quán thử");
  EXPECT_EQ(after["businessTypeIds"], TJson::array());
  EXPECT_EQ(kv("shopInitialized:"), "1");
  EXPECT_FALSE(kv("sampleDataCreated:"));
  EXPECT_TRUE(products().empty());
}

// The stored settings after an initialisation with the list, beside what
// the test expects of them: the objects as they were with the row's keys
// set in order.
TEST_F(ShopInit, TheFirstBusinessTypeSetsItsDefaultsInOrder) {
  // The fresh shop's settings are the base of every expected object below, so the expectations
  // name only what a business type changes.
  const TJson schema = shop_row();
  // A key the object already has keeps its place and a new one goes to the end, so the order of
  // the names given here is part of what is compared.
  auto set_true = [](TJson object, std::vector<std::string> keys) {
    for (const auto& k : keys) object[k] = true;
    return object;
  };
  // Puts the settings back to the fresh ones, initialises without sample data and returns the
  // stored row. Without the reset the changes of successive types would pile up. businessTypeIds
  // is deliberately not among the reset members, because the empty list case further down needs
  // the stored value.
  auto apply = [&](std::vector<std::string> types) {
    {
      // The inner block closes the transaction and the connection before the request is sent; a
      // write transaction still open would keep the server from writing.
      DbConn conn = open_server_db(*shop.server);
      auto tx = Transaction::begin_immediate(conn);  // beside the running server
      EXPECT_TRUE(tx);
      Json reset = Json::object();
      for (const auto& k : kSettingKeys) reset[k] = Json::parse(schema[k].dump());
      EXPECT_TRUE(update_shop_row(conn, shop.session.shopId, reset));
      // Clearing the status first means that the "completed" read after the gas case was written
      // by that request.
      EXPECT_TRUE(update_rows(conn, "SettingShops", Json{{"taxDataStatus", nullptr}}, {StoreFilter::Eq("shopId", shop.session.shopId)}));
      // The lambda returns a value, so a fatal assertion cannot be used in it; the check keeps a
      // transaction that failed to start from being committed.
      if (tx) {
        EXPECT_TRUE(tx->commit());
      }
    }
    EXPECT_EQ(shop.put("/shop/initShopData", init_body(types, false)), TJson({{"error", nullptr}}));
    return shop_row();
  };
  // This is what a shop with an unknown business type gets: the fresh menu with one entry switched
  // on, and nothing else changed.
  const TJson staff_menu = set_true(schema["menuSettings"], {"nhan_vien"});

  TJson gas = apply({kGas});
  EXPECT_EQ(gas["menuSettings"],
            set_true(schema["menuSettings"], {"no_hang", "hang_thu_hoi", "cho_thue", "nhan_vien", "cham_cong"}));
  TJson sale = schema["saleSettings"];
  sale["remindAuto"] = 2;
  sale["defaultPeriod"] = 60;
  sale["employee"] = true;
  sale["suggestRecentBoughtProducts"] = true;  // keeps its place
  EXPECT_EQ(gas["saleSettings"], sale);
  EXPECT_EQ(gas["billSettings"], set_true(schema["billSettings"], {"totalDayUse", "previousTransaction", "debtGoods"}));
  EXPECT_EQ(gas["productSettings"], set_true(schema["productSettings"], {"forRent"}));
  EXPECT_EQ(gas["filterSettings"], schema["filterSettings"]);
  EXPECT_EQ(gas["businessTypeIds"], TJson::array({kGas}));
  {
    DbConn conn = open_server_db(*shop.server);
    auto status = select_row_by_pk(conn, "SettingShops", shop.session.shopId);
    EXPECT_EQ((**status)["taxDataStatus"], "completed");
  }

  // The rental type gets a menu of its own and not additions to the fresh one, so the thirteen
  // keys are compared by name and order; their values are not looked at.
  TJson rental = apply({kRental});
  EXPECT_EQ(keys_of(rental["menuSettings"]),
            (std::vector<std::string>{"tao_don", "cho_thue", "lich_thue", "san_pham", "kho_hang", "khach_hang",
                                      "bao_cao", "nhan_vien", "cham_cong", "don_hang", "thu_chi", "so_no",
                                      "accounting"}));
  TJson product = schema["productSettings"];
  for (const char* off : {"unitConvert", "description", "pricePromotion", "priceWholesale", "barcode", "weight",
                          "location", "internalNote", "label", "videos"})
    product[off] = false;
  EXPECT_EQ(rental["productSettings"], product);
  EXPECT_EQ(rental["billSettings"], set_true(schema["billSettings"], {"showRentPayment", "rentByDay"}));
  EXPECT_EQ(rental["filterSettings"],
            TJson({{"reportProfitSale",
                    {{"timeFilter", {{"timeLabel", "today"}}}, {"timeType", "time"}, {"arrayStatus", {5, 4, 2}}}}}));
  EXPECT_EQ(rental["saleSettings"], schema["saleSettings"]);

  // This type also switches forRent off explicitly, so the expected object sets it to false before
  // chargeByHour.
  TJson karaoke = apply({kKaraoke});
  TJson hours = schema["productSettings"];
  hours["forRent"] = false;
  hours["chargeByHour"] = true;
  EXPECT_EQ(karaoke["productSettings"], hours);

  // Only the first id counts, and only when it is a known text of 36 characters.
  const std::vector<std::vector<std::string>> others = {
      {std::string(kGas).substr(1)}, {"unknown", kGas}, {kOther + std::string("x")}};
  // The three lists start with an id of 35 characters, an unknown word before a valid id, and a
  // known id with one character added, 37 in all. Each must leave the sale and product settings as
  // they were.
  for (const std::vector<std::string>& types : others) {
    TJson other = apply(types);
    EXPECT_EQ(other["menuSettings"], staff_menu) << types[0];
    EXPECT_EQ(other["saleSettings"], schema["saleSettings"]) << types[0];
    EXPECT_EQ(other["productSettings"], schema["productSettings"]) << types[0];
  }
  // An empty list keeps the stored one and its row.
  TJson kept = apply({});
  // The last list applied above held the lengthened id. It matched no business type but was stored
  // as sent, and that is what the empty list leaves in place.
  EXPECT_EQ(kept["businessTypeIds"], TJson::array({kOther + std::string("x")}));
  EXPECT_EQ(apply({kOther})["saleSettings"], set_true(schema["saleSettings"], {"setTimeReturn"}));
}

TEST_F(ShopInit, SampleDataIsRefusedToAShopThatHoldsData) {
  const std::string& id = shop.session.shopId;
  // Each case brings its own undo. Data left behind would make the next case pass for the wrong
  // reason and the accepted request at the end fail.
  struct Case {
    const char* what;
    std::function<void()> add, remove;
  };
  auto with_conn = [&](auto work) {
    DbConn conn = open_server_db(*shop.server);
    work(conn);
  };
  // Any one of these is enough for a refusal, even an inactive product. The supplier is removed by
  // its own id, while products and orders are removed for the whole shop, so other contacts stay.
  const std::vector<Case> cases = {
      {"initialised", [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(kv_set(c, "shopInitialized:" + id, "1")); }); },
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(c.exec("DELETE FROM LocalKV WHERE key LIKE 'shopInit%'")); }); }},
      {"stored types",
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(update_shop_row(c, id, Json{{"businessTypeIds", {kGas}}})); }); },
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(update_shop_row(c, id, Json{{"businessTypeIds", Json::array()}})); }); }},
      {"a product", [&] { seed("Products", Json{{"productId", "p1"}, {"shopId", id}, {"active", false}}); },
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(delete_rows(c, "Products", {StoreFilter::Eq("shopId", id)})); }); }},
      {"a sell order", [&] { seed("SellOrders", Json{{"orderId", "o1"}, {"shopId", id}}); },
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(delete_rows(c, "SellOrders", {StoreFilter::Eq("shopId", id)})); }); }},
      {"a supplier", [&] { seed("Contacts", Json{{"contactId", "s1"}, {"shopId", id}, {"isSupplier", true}}); },
       [&] { with_conn([&](DbConn& c) { ASSERT_TRUE(delete_rows(c, "Contacts", {StoreFilter::Eq("contactId", "s1")})); }); }},
  };
  for (const Case& c : cases) {
    c.add();
    // The row is read after the data is added, because the case with stored types changes the row
    // itself.
    const TJson before = shop_row();
    EXPECT_EQ(shop.put("/shop/initShopData", init_body({kOther}, true)), refusal(kNotNew)) << c.what;
    EXPECT_EQ(shop_row(), before) << c.what;
    EXPECT_FALSE(kv("sampleDataCreated:")) << c.what;
    c.remove();
  }
  // The walk-in customer alone is allowed.
  EXPECT_EQ(shop.put("/shop/initShopData", init_body({kOther}, "true")), TJson({{"error", nullptr}}));
  EXPECT_EQ(kv("sampleDataCreated:"), "1");
}

TEST_F(ShopInit, ACafeGetsItsToppingsFirstAndLinkedToEveryDrinkOnce) {
  ASSERT_EQ(shop.put("/shop/initShopData", init_body({kCafe}, true)), TJson({{"error", nullptr}}));
  std::vector<TJson> rows = products();
  std::vector<std::string> names;
  std::map<std::string, TJson> by_name;
  for (const TJson& r : rows) {
    names.push_back(r["productName"]);
    by_name[r["productName"]] = r;
  }
  // The five toppings come before the three drinks. The drinks refer to toppings by product id, as
  // the next checks show.
  EXPECT_EQ(names, (std::vector<std::string>{"Trân châu đen", "Pudding trứng", "Kem cheese", "Thạch trái cây",
                                             "Shot espresso", "Cà Phê Đen", "Trà sữa truyền thống", "Trà đào cao sả"}));
  auto id = [&](const char* name) { return by_name[name]["productId"]; };
  EXPECT_EQ(by_name["Trà sữa truyền thống"]["toppingIds"],
            TJson({id("Trân châu đen"), id("Pudding trứng"), id("Kem cheese")}));
  EXPECT_EQ(by_name["Cà Phê Đen"]["toppingIds"], TJson({id("Kem cheese"), id("Shot espresso")}));
  EXPECT_EQ(by_name["Kem cheese"]["toppingIds"], TJson::array());
  EXPECT_EQ(by_name["Kem cheese"]["isTopping"], true);
  EXPECT_EQ(kv("shopInitialized:"), "1");
  EXPECT_EQ(kv("sampleDataCreated:"), "1");

  // Three drink pictures, stored once each under a media name, their URLs
  // naming the host the client reached.
  const std::set<std::string> files = stored_images();
  ASSERT_EQ(files.size(), 3u);
  const std::string host = "http://127.0.0.1:" + std::to_string(shop.server->port()) + "/media/";
  // The prefix must match from the first character; what follows it is the bare file name, which
  // is then looked up in the folder and compared byte for byte with the built-in picture.
  const std::string url = by_name["Cà Phê Đen"]["images"][0];
  ASSERT_EQ(url.rfind(host, 0), 0u) << url;
  const std::string name = url.substr(host.size());
  EXPECT_TRUE(check_media_file_name(name));
  EXPECT_TRUE(files.contains(name));
  EXPECT_EQ(read_file(images_dir() / name), std::string(*embedded_document("sample_images/capheden.jpg")));

  // Again with sample data: nothing changes.
  const TJson settings = shop_row();
  // The shop now has both flags, and a repeat is answered with success although it names another
  // type and currency. A shop with only shopInitialized set gets the refusal tested above.
  EXPECT_EQ(shop.put("/shop/initShopData", init_body({kGas}, true, "USD")), TJson({{"error", nullptr}}));
  EXPECT_EQ(products().size(), rows.size());
  EXPECT_EQ(shop_row(), settings);
  EXPECT_EQ(stored_images(), files);
}

TEST_F(ShopInit, AGasDealerGetsItsFullCylindersLinkedToTheEmptyOnes) {
  ASSERT_TRUE(ok(shop.put("/shop/initShopData", init_body({kGas}, true))));
  std::map<std::string, TJson> by_name;
  for (const TJson& r : products()) by_name[r["productName"]] = r;
  ASSERT_EQ(by_name.size(), 9u);
  EXPECT_EQ(by_name["Gas Total 12KG"]["recallId"], by_name["Vỏ Gas Total 12KG"]["productId"]);
  EXPECT_EQ(by_name["Gas ELF 12KG"]["recallId"], by_name["Vỏ Gas ELF 12KG"]["productId"]);
  // A recallId that is null, absent or empty counts as not linked, so exactly two of the nine
  // products may carry a link.
  int linked = 0;
  for (const auto& [name, row] : by_name) linked += row["recallId"].is_string() && !row["recallId"].get<std::string>().empty();
  EXPECT_EQ(linked, 2);
  // Two products share each cylinder picture: six pictures in all.
  EXPECT_EQ(stored_images().size(), 6u);
  EXPECT_EQ(by_name["Gas Total 12KG"]["images"], by_name["Vỏ Gas Total 12KG"]["images"]);
}

TEST_F(ShopInit, AnUnknownTradeGetsTheGeneralList) {
  ASSERT_TRUE(ok(shop.put("/shop/initShopData", init_body({kOther}, true))));
  EXPECT_EQ(products().size(), 19u);  // Mì kokomi has two units, the sandal two classifies
  // Rows of one product share a group: 19 rows less the second unit and the second classify make
  // 17 groups.
  std::set<std::string> groups;
  for (const TJson& r : products()) groups.insert(r["groupId"]);
  EXPECT_EQ(groups.size(), 17u);
  EXPECT_EQ(stored_images().size(), 18u);  // the sandal has two pictures
}

TEST_F(ShopInit, ThePoloStoresEachColourPictureOnce) {
  ASSERT_TRUE(ok(shop.put("/shop/initShopData", init_body({"48d869de-8ce6-5134-bdca-5b9340cc01a0"}, true))));
  std::set<std::string> polo_urls;
  int polo_rows = 0;
  for (const TJson& r : products()) {
    if (r["productName"] != "Polo Men GL chất cotton") continue;
    ++polo_rows;
    EXPECT_EQ(r["images"], TJson::array());
    ASSERT_EQ(r["variantImages"].size(), 1u);
    polo_urls.insert(r["variantImages"][0]);
  }
  // Nine rows share three picture addresses, so a picture used by several rows must not be stored
  // again for each.
  EXPECT_EQ(polo_rows, 9);
  EXPECT_EQ(polo_urls.size(), 3u);
  EXPECT_EQ(stored_images().size(), 5u);  // three colours and the sandal's two
}

TEST_F(ShopInit, APictureThatCannotBeWrittenLeavesNothing) {
  // A plain file takes the folder's name, so no picture can be created below it.
  std::filesystem::remove_all(images_dir());
  { std::ofstream(images_dir()) << "not a folder"; }
  const TJson before = shop_row();
  TJson reply = shop.put("/shop/initShopData", init_body({kCafe}, true));
  EXPECT_EQ(reply["error"], "ERROR");
  // Only the start of the message is compared, since the reason after the colon may differ between
  // systems.
  EXPECT_EQ(ms_of(reply).rfind("Không lưu được ảnh mẫu: ", 0), 0u) << reply.dump();
  EXPECT_TRUE(products().empty());
  EXPECT_EQ(shop_row(), before);
  // With neither flag set, a later attempt is not taken for a repeat.
  EXPECT_FALSE(kv("shopInitialized:"));
  EXPECT_FALSE(kv("sampleDataCreated:"));
}

}  // namespace
