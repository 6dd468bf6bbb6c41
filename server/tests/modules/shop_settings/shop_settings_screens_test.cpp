// The shop settings screens: balances and bank account, the employee list,
// desks, the shop's avatar, and the setting info update and read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modules/shop_settings/bank_info.hpp"
#include "shop/shop_record.hpp"
#include "shop_fixture.hpp"
#include "store/records.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {


// Drives the shop settings routes through a ShopFixture and checks two things: the reply itself
// and, through a second read of the active shop, what was really stored. googletest builds a new
// fixture object for each test, but within a test the requests share one shop, so later steps
// build on what earlier ones stored and cannot be reordered freely. Refusals are told apart by
// their message, which shows which check turned the body away. Where a test needs a null column,
// write_shop puts it straight into the database instead of going through a route. The link rule
// for bank accounts is a plain function and is tested without the fixture.
class SettingsScreens : public ::testing::Test {
 protected:
  ShopFixture shop;

  // Reads the shop again on each call, so a value kept from an earlier call is a snapshot that
  // later requests do not change.
  TJson active_shop() { return shop.get("/shop/active")["shop"]; }
  // ASSERT_TRUE needs a void function and on failure leaves only this helper: the calling test
  // runs on, with the shop unchanged.
  void write_shop(const Json& changes) {
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(update_shop_row(conn, shop.session.shopId, changes));
  }
};

// Requests go to shop.server directly, without the session that the fixture's own helpers use. A
// new settings route that needs a session belongs in this list.
TEST_F(SettingsScreens, EveryRouteChecksTheSessionBeforeTheBody) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/shop/mapSourceMoney"},    {"DELETE", "/shop/deleteBankInfo"},
      {"PUT", "/shop/updateBankInfo"},    {"GET", "/shop/listEmployees"},
      {"PUT", "/shop/desks"},             {"PUT", "/shop/avatar"},
      {"PUT", "/shop/settingInfo"},       {"GET", "/shop/settingInfo"},
      {"POST", "/shop/classifies/create"}, {"PUT", "/shop/classifies/update"},
      {"DELETE", "/shop/classifies/delete"}, {"PUT", "/shop/updateExtraClassifiesIncomeFee"}};
  for (const auto& [method, path] : routes) {
    // The array is a deliberately wrong body: the bank route, for one, refuses an array as invalid
    // data. Getting "not auth" for it shows that the session is looked at first; a route that
    // validated earlier would answer with the validation message.
    TJson reply = method == "GET" ? shop.server->get(path) : shop.server->send(method, path, TJson::array());
    EXPECT_EQ(reply, TJson({{"error", "not auth"}})) << method << " " << path;
  }
}

// Compares whole replies, so an extra key or a missing "error" fails as well as a wrong balance.
TEST_F(SettingsScreens, BalancesAnswerTheStoredObject) {
  TJson reply = shop.get("/shop/mapSourceMoney");
  EXPECT_EQ(reply, TJson({{"error", nullptr},
                          {"mapSourceMoney",
                           {{"5be899f0-d00b-5992-8d6e-0f4da70c5d86", 0}, {"c434b087-7990-5654-af4e-16fbb81eb84e", 0}}}}));
  // A null column is a valid state here: the route must answer null with no error, not an empty
  // object or zero balances.
  write_shop({{"mapSourceMoney", nullptr}});
  EXPECT_EQ(shop.get("/shop/mapSourceMoney"), TJson({{"error", nullptr}, {"mapSourceMoney", nullptr}}));
}

// Walks one account through its life: refused bodies, a linked account that cannot be deleted, the
// same account unlinked, then deleted. The steps depend on each other in that order.
TEST_F(SettingsScreens, BankAccountIsCheckedReplacedAndClearedUnlessLinked) {
  // An accepted body to vary. It has no vaNumber, so it is not linked; "extra" is an unknown key
  // that must be accepted but not stored; qrCode is null because that field may be, unlike logo.
  const TJson account = {{"merchantName", "SHOP"}, {"extra", "bỏ"},        {"code", "VCB"},
                         {"shortName", "Vietcombank"}, {"logo", "vcb.png"}, {"bin", "970436"},
                         {"name", "Ngân hàng Ngoại thương"}, {"accountName", "NGUYEN VAN A"},
                         {"accountNumber", "0123456789"}, {"qrCode", nullptr}};
  struct Case {
    const char* what;
    TJson body;
    bool passes;
  };
  // Changes a copy, so cases do not affect each other. A key that the account lacks is added,
  // which is how vaNumber gets in below.
  auto with = [&](const char* key, TJson value) {
    TJson b = account;
    b[key] = std::move(value);
    return b;
  };
  // Removes the key altogether, since a missing field and a null one are separate cases for the
  // validation.
  auto without = [&](const char* key) {
    TJson b = account;
    b.erase(key);
    return b;
  };
  // Lengths are counted in characters: "ệ" takes three bytes in UTF-8, so 250 of them are 750
  // bytes and must still pass, while 251 must not. A limit applied to bytes would refuse the first
  // case. Empty text is allowed, so presence and type are checked but not content.
  const std::vector<Case> cases = {
      {"250 three-byte characters", with("code", repeat("ệ", 250)), true},
      {"251 characters", with("code", repeat("ệ", 251)), false},
      {"empty code", with("code", ""), true},
      {"no logo", without("logo"), false},
      {"null logo", with("logo", nullptr), false},
      {"numeric qrCode", with("qrCode", 5), false},
      {"numeric account number", with("accountNumber", 123), false},
      {"array body", TJson::array({account}), false},
  };
  // Accepted cases really replace the stored account, so after the loop the shop holds the one
  // with the empty code. The next request overwrites it.
  for (const auto& c : cases) {
    TJson reply = shop.put("/shop/updateBankInfo", c.body);
    if (c.passes) EXPECT_EQ(reply, TJson({{"error", nullptr}})) << c.what;
    else EXPECT_EQ(ms_of(reply), kInvalidDataMessage) << c.what;
  }

  // A non-empty vaNumber is what makes the account linked; it is stored along with the known
  // fields, while "extra" is dropped.
  ASSERT_TRUE(ok(shop.put("/shop/updateBankInfo", with("vaNumber", "VA-01"))));
  TJson stored = active_shop()["bankInfo"];
  EXPECT_EQ(stored["code"], "VCB");
  EXPECT_EQ(stored["vaNumber"], "VA-01");
  EXPECT_FALSE(stored.contains("extra"));
  // The message tells the user to unlink the bank before deleting it. The read that follows makes
  // sure the refusal left the account in place.
  EXPECT_EQ(ms_of(shop.del("/shop/deleteBankInfo", TJson::object())), "Vui lòng hủy liên kết ngân hàng trước khi xóa");
  EXPECT_EQ(active_shop()["bankInfo"]["code"], "VCB");

  // Replacing the account without vaNumber unlinks it; then it can go, twice.
  ASSERT_TRUE(ok(shop.put("/shop/updateBankInfo", account)));
  EXPECT_EQ(shop.del("/shop/deleteBankInfo", TJson::object()), TJson({{"error", nullptr}}));
  // Deleting when nothing is left must succeed too, so a repeated request does no harm.
  EXPECT_TRUE(ok(shop.del("/shop/deleteBankInfo", TJson::object())));
  TJson cleared = active_shop()["bankInfo"];
  // Accepts a missing code as well as a null one. The cleared bankInfo must still be an object,
  // because value() throws on anything else, null included.
  EXPECT_TRUE(cleared.value("code", TJson()).is_null()) << cleared.dump();
}

// The rule is truthiness as in JavaScript: zero, false, null, empty text and a missing key mean
// not linked, and so does an account that is no object at all. Everything else links.
TEST(BankAccountLink, FollowsTheTruthOfVaNumber) {
  for (const char* text : {R"({"vaNumber": 0})", R"({"vaNumber": 0.0})", R"({"vaNumber": false})",
                           R"({"vaNumber": null})", R"({"vaNumber": ""})", R"({})", R"(null)", R"("x")"})
    EXPECT_FALSE(is_bank_account_linked(Json::parse(text))) << text;
  // The easily mistaken values: the text "0" is not empty, so it links although the number 0 does
  // not, and an empty array or object links too.
  for (const char* text : {R"({"vaNumber": "0"})", R"({"vaNumber": 1})", R"({"vaNumber": true})",
                           R"({"vaNumber": []})", R"({"vaNumber": {}})"})
    EXPECT_TRUE(is_bank_account_linked(Json::parse(text))) << text;
}

// A row in Employees for a second user must not show up: the list holds one entry, built from the
// owner and the shop.
TEST_F(SettingsScreens, TheOwnerIsTheOnlyEmployee) {
  {
    // The block ends the connection's life before the server is asked for the list.
    DbConn conn = open_server_db(*shop.server);
    ASSERT_TRUE(insert_row(conn, "Employees", Json{{"userId", "u2"}, {"shopId", shop.session.shopId}}));
  }
  TJson reply = shop.get("/shop/listEmployees");
  ASSERT_TRUE(ok(reply)) << reply.dump();
  // Must stop the test on failure, as the next line takes entry 0.
  ASSERT_EQ(reply["listEmployees"].size(), 1u);
  TJson owner = reply["listEmployees"][0];
  // Compares the keys as a list, so their order counts as well as their names.
  EXPECT_EQ(keys_of(owner),
            (std::vector<std::string>{"id", "userId", "shopId", "roles", "phone", "nameUserInShop", "active"}));
  // id and userId are the same value here, the owner's, so neither is the key of an Employees row.
  EXPECT_EQ(owner["id"], shop.session.ownerId);
  EXPECT_EQ(owner["userId"], shop.session.ownerId);
  EXPECT_EQ(owner["shopId"], shop.session.shopId);
  EXPECT_EQ(owner["roles"]["onlyMe"], false);
  EXPECT_FALSE(owner["roles"]["array"].empty());
  // No shop phone has been set yet, so the phone is present but null.
  EXPECT_TRUE(owner["phone"].is_null());
  EXPECT_EQ(owner["nameUserInShop"], "Chủ Shop");
  EXPECT_EQ(owner["active"], true);

  // The owner's phone is the shop's: saving shopPhone through the settings route is enough to
  // change the employee list.
  ASSERT_TRUE(ok(shop.put("/shop/settingInfo", {{"shopPhone", "0901234567"}})));
  EXPECT_EQ(shop.get("/shop/listEmployees")["listEmployees"][0]["phone"], "0901234567");
}

// Desks and the QR switch share a route but are stored apart, desks in their own column and the
// switch inside saleSettings. Sending one must leave the other as it was.
TEST_F(SettingsScreens, DesksAndTheQrSwitchChangeOnlyWhatIsSent) {
  // A null "desks" is refused, although leaving the key out is fine. The switch must be a real
  // boolean here; the text "true", which the settingInfo route accepts for its switches, is
  // invalid.
  for (const TJson& bad : {TJson{{"desks", nullptr}}, TJson{{"desks", TJson::object()}}, TJson{{"desks", "Bàn 1"}},
                           TJson{{"enableQrOrder", "true"}}})
    EXPECT_EQ(ms_of(shop.put("/shop/desks", bad)), kInvalidDataMessage) << bad.dump();

  const TJson sale_before = active_shop()["saleSettings"];
  // The desk carries an enableQrOrder of its own, set to false. It belongs to the desk and must
  // not reach the shop-wide switch of the same name, which the comparison with sale_before checks.
  const TJson desks = TJson::array({{{"roomId", 2}, {"deskId", 2001}, {"roomLabel", "Tầng 2"},
                                     {"deskLabel", "Bàn A"}, {"enableQrOrder", false}}});
  // saleSettings is null in the reply when the body did not send the switch; it does not mean that
  // the stored settings are null.
  EXPECT_EQ(shop.put("/shop/desks", {{"desks", desks}}), TJson({{"error", nullptr}, {"saleSettings", nullptr}}));
  EXPECT_EQ(active_shop()["desks"], desks);
  EXPECT_EQ(active_shop()["saleSettings"], sale_before);

  TJson switched = shop.put("/shop/desks", {{"enableQrOrder", true}});
  // The expected value is the old settings with one key set, so a route that replaced the object
  // instead of merging into it would lose the other keys and fail.
  TJson sale_after = sale_before;
  sale_after["enableQrOrder"] = true;
  EXPECT_EQ(switched["saleSettings"], sale_after);
  EXPECT_EQ(active_shop()["saleSettings"], sale_after);
  EXPECT_EQ(active_shop()["desks"], desks);

  EXPECT_EQ(shop.put("/shop/desks", TJson::object()), TJson({{"error", nullptr}, {"saleSettings", nullptr}}));
  // An empty list is a real value that removes the desks, unlike an absent key, which keeps them.
  ASSERT_TRUE(ok(shop.put("/shop/desks", {{"desks", TJson::array()}})));
  EXPECT_EQ(active_shop()["desks"], TJson::array());

  // With no sale settings stored, the switch has to start a new object. Sending false checks that
  // the value is written and not mistaken for "nothing sent".
  write_shop({{"saleSettings", nullptr}});
  EXPECT_EQ(shop.put("/shop/desks", {{"enableQrOrder", false}})["saleSettings"], TJson({{"enableQrOrder", false}}));
}

// An avatar has to pass two checks with different messages: first the form of the URL, then
// whether the named file exists in the image folder.
TEST_F(SettingsScreens, AvatarMustBeAnImageStoredHere) {
  // 32 hex digits in mixed case plus a lower-case extension: the digits may be of either case, the
  // extension may not, as the .PNG case below shows.
  const std::string name = "0123456789abcdef0123456789ABCDEF.png";
  {
    // The stream creates the file but not its folder, so mirel-images must already exist. The
    // block closes the stream, and so flushes the file, before the route looks for it. Three bytes
    // of text are enough, so the route does not decode the image.
    std::ofstream file(shop.server->data_dir() / "mirel-images" / name, std::ios::binary);
    file << "png";
  }
  const std::string stored = "http://127.0.0.1:5328/media/" + name;
  TJson reply = shop.put("/shop/avatar", {{"avatar", stored}});
  EXPECT_EQ(reply, TJson({{"error", nullptr}, {"avatar", stored}}));
  EXPECT_EQ(active_shop()["avatar"], stored);
  // The host may also be localhost and the port may be left out. The URL is stored as sent, not
  // rewritten to one form, which the last line of the test relies on.
  EXPECT_TRUE(ok(shop.put("/shop/avatar", {{"avatar", "http://localhost/media/" + name}})));

  // One digit short of the 32 a name needs.
  const std::string hex31 = "0123456789abcdef0123456789abcde";
  // Several of these name the file that does exist, so it is the form alone that fails: another
  // scheme or host, a query even when empty, a different or nested folder, a port that is no
  // number. The rest have a wrong extension, a short name, or no text at all.
  for (const TJson& bad : {TJson{{"avatar", "https://127.0.0.1:5328/media/" + name}},
                           TJson{{"avatar", "http://127.0.0.2:5328/media/" + name}},
                           TJson{{"avatar", stored + "?"}},
                           TJson{{"avatar", stored + "?v=2"}},
                           TJson{{"avatar", "http://127.0.0.1:5328/media/0123456789abcdef0123456789abcdef.PNG"}},
                           TJson{{"avatar", "http://127.0.0.1:5328/media/0123456789abcdef0123456789abcdef.jpeg"}},
                           TJson{{"avatar", "http://127.0.0.1:5328/media/" + hex31 + ".png"}},
                           TJson{{"avatar", "http://127.0.0.1:5328/images/" + name}},
                           TJson{{"avatar", "http://127.0.0.1:5328/media/sub/" + name}},
                           TJson{{"avatar", "http://127.0.0.1:port/media/" + name}},
                           TJson{{"avatar", "127.0.0.1:5328/media/" + name}},
                           TJson{{"avatar", ""}},
                           TJson{{"avatar", 5}},
                           TJson::object()})
    EXPECT_EQ(ms_of(shop.put("/shop/avatar", bad)), kInvalidDataMessage) << bad.dump();

  // Well formed, but no such file is stored, so the answer asks the user to choose the picture
  // again instead of reporting invalid data.
  EXPECT_EQ(ms_of(shop.put("/shop/avatar", {{"avatar", "http://127.0.0.1:5328/media/ffffffffffffffffffffffffffffffff.png"}})),
            "Ảnh logo chưa được lưu trên máy. Hãy chọn lại ảnh.");
  // After the long run of refusals the avatar is still the last accepted one.
  EXPECT_EQ(active_shop()["avatar"], "http://localhost/media/" + name);
}

// A settings body that passes every rule, for the cases to change.
TJson valid_settings() {
  // Mixes the accepted spellings on purpose: switches as booleans or as "true" and "false",
  // amounts as numbers or as text, even with spaces around it. orderCodeType is -1, so negative
  // numbers are fine there though a negative fee is refused. Callers get a fresh value they may
  // change.
  return {
      {"pointSettings",
       {{"enable", "true"}, {"enableDirectRedeem", false}, {"valueDirectRedeem", 1}, {"valueGetPoint", " 100000 "},
        {"pointType", "turn"}}},
      {"shippingFeeSettings", {{"enableSameFee", "true"}, {"enableFreeShip", false}, {"fee", 0}, {"amount", "500000"}}},
      {"saleSettings",
       {{"dineInMode", "false"}, {"printInvoice", true}, {"wholesalePrice", true}, {"discount", true},
        {"shippingFee", true}, {"promotion", true}, {"orderDate", true}, {"internalNote", false},
        {"alternativeContactName", false}, {"prePayRemote", true}, {"prePayPreOrder", "true"},
        {"autoPrintSettings", TJson::object()}, {"orderCodeType", -1}}},
      {"menuSettings", {{"tao_don", "false"}, {"don_hang", true}}},
  };
}

TEST_F(SettingsScreens, SettingInfoChecksEachAcceptedKey) {
  struct Case {
    const char* what;
    TJson body;
    bool passes;
  };
  // Sends a single top-level key, which also shows that a body need not hold the other settings.
  auto change = [](const char* key, const TJson& value) { return TJson{{key, value}}; };
  // Takes one valid settings object and replaces or removes one inner key. The value comes by
  // pointer so that nullptr can mean "remove the key" while a pointer to a JSON null still means
  // "send null".
  auto nested = [](const char* key, const char* inner, const TJson* value) {
    TJson object = valid_settings()[key];
    if (value) object[inner] = *value;
    else object.erase(inner);
    return TJson{{key, object}};
  };
  // These have names because nested takes an address; it copies the value, so they are not
  // referred to afterwards.
  const TJson half = 0.5, minus = -1, letters = "abc", cap = "NetAmount", null_value = nullptr, number = 1,
              title_true = "True";
  // Keys differ in what they allow. Null passes for shopPhone2 and address but not for shopName;
  // an empty object passes for menuSettings but not for billSettings; description takes even a
  // number. Unknown keys are ignored, not refused. Switches accept "true" but neither "True" nor
  // 1, and a pointType of "NetAmount" is refused.
  const std::vector<Case> cases = {
      {"empty body", TJson::object(), true},
      {"unknown keys only", {{"shopId", "x"}, {"noCustomer", 9}}, true},
      {"the valid settings", valid_settings(), true},
      {"150 characters", change("shopName", repeat("ệ", 150)), true},
      {"151 characters", change("shopName", repeat("ệ", 151)), false},
      {"null name", change("shopName", nullptr), false},
      {"null second phone", change("shopPhone2", nullptr), true},
      {"null address", change("address", nullptr), true},
      {"text address", change("address", "Hà Nội"), false},
      {"empty bill settings", change("billSettings", TJson::object()), false},
      {"one-key bill settings", change("billSettings", {{"title", true}}), true},
      {"empty menu", change("menuSettings", TJson::object()), true},
      {"menu value 1", change("menuSettings", {{"tao_don", 1}}), false},
      {"menu value True", change("menuSettings", {{"tao_don", title_true}}), false},
      {"half a point", nested("pointSettings", "valueGetPoint", &half), false},
      {"NetAmount", nested("pointSettings", "pointType", &cap), false},
      {"no redeem campaigns needed", nested("pointSettings", "redeemCamps", nullptr), true},
      {"negative fee", nested("shippingFeeSettings", "fee", &minus), false},
      {"fee in letters", nested("shippingFeeSettings", "fee", &letters), false},
      {"no amount", nested("shippingFeeSettings", "amount", nullptr), false},
      {"no order code type", nested("saleSettings", "orderCodeType", nullptr), false},
      {"null auto print", nested("saleSettings", "autoPrintSettings", &null_value), false},
      {"switch as number", nested("saleSettings", "discount", &number), false},
      {"empty utility ids", change("shopUtiIds", TJson::array()), true},
      {"numeric utility id", change("shopUtiIds", TJson::array({1})), false},
      {"utility ids as text", change("businessTypeIds", "a"), false},
      {"numeric description", change("description", 5), true},
      {"social network list", change("socialNetwork", TJson::array()), false},
  };
  // Accepted bodies are stored one after another in the same shop, so no case may count on an
  // untouched one.
  for (const auto& c : cases) {
    TJson reply = shop.put("/shop/settingInfo", c.body);
    if (c.passes) EXPECT_EQ(reply, TJson({{"error", nullptr}})) << c.what;
    else EXPECT_EQ(ms_of(reply), kInvalidDataMessage) << c.what;
  }
}

// Every amount of the settings, named or nested, is finite and at most 1e15:
// beyond, "validate" and the stored shop unchanged.
TEST_F(SettingsScreens, SettingInfoBoundsItsAmounts) {
  // Sends the complete valid body with one amount changed, so the refusal must come from that
  // amount, and the valid rest must not be stored either.
  auto with = [](const char* key, const char* inner, const TJson& value) {
    TJson body = valid_settings();
    body[key][inner] = value;
    return body;
  };
  // Hides the oversized number inside a campaign entry, below the fields that are checked by name.
  TJson camps = valid_settings();
  camps["pointSettings"]["redeemCamps"] = {{{"redeemId", "r"}, {"redeemType", "$"}, {"redeemValue", 1e308}}};
  TJson filter = valid_settings();
  // A key with no rule of its own. Being negative, it shows that the bound applies to the size of
  // the number, whatever its sign.
  filter["filterSettings"] = {{"limit", -1e16}};
  struct Case {
    const char* what;
    TJson body;
    bool passes;
  };
  // 1e308 is still a finite double, so the bound refuses it, not a test for infinity.
  // 1000000000000001 is below 2^53 and thus exact as a double, so it can be told from 1e15, which
  // itself passes. Refused cases stand first, while the shop still differs from valid_settings;
  // after an accepted body, a partial write of the same values would go unseen.
  const std::vector<Case> cases = {
      {"direct redeem 1e308", with("pointSettings", "valueDirectRedeem", 1e308), false},
      {"direct redeem text 1e308", with("pointSettings", "valueDirectRedeem", "1e308"), false},
      {"direct redeem infinity text", with("pointSettings", "valueDirectRedeem", "Infinity"), false},
      {"direct redeem 1e15 + 1", with("pointSettings", "valueDirectRedeem", "1000000000000001"), false},
      {"point value 1e16", with("pointSettings", "valueGetPoint", 1e16), false},
      {"shipping fee 1e300", with("shippingFeeSettings", "fee", 1e300), false},
      {"free ship amount -1e16", with("shippingFeeSettings", "amount", "-1e16"), false},
      {"order code type 1e20", with("saleSettings", "orderCodeType", 1e20), false},
      {"redemption amount 1e308", camps, false},
      {"filter number -1e16", filter, false},
      {"direct redeem 1e15", with("pointSettings", "valueDirectRedeem", 1e15), true},
      {"shipping fee text 1e15", with("shippingFeeSettings", "fee", "1e15"), true},
  };
  for (const auto& c : cases) {
    // Read anew for each case, because an accepted body changes the shop.
    const TJson before = active_shop();
    const TJson reply = shop.put("/shop/settingInfo", c.body);
    if (c.passes) {
      EXPECT_EQ(reply, TJson({{"error", nullptr}})) << c.what;
    } else {
      EXPECT_EQ(ms_of(reply), kInvalidDataMessage) << c.what;
      EXPECT_EQ(active_shop(), before) << c.what;
    }
  }
}

// Covers what is stored, not what is accepted: texts for switches become booleans, while amounts
// keep their spelling.
TEST_F(SettingsScreens, SettingInfoStoresSwitchesAsBooleansAndReplacesObjects) {
  TJson body = valid_settings();
  body["shopName"] = "Tiệm mới";
  body["shopPhone2"] = nullptr;
  body["address"] = nullptr;
  ASSERT_TRUE(ok(shop.put("/shop/settingInfo", body)));
  TJson stored = active_shop();
  EXPECT_EQ(stored["shopName"], "Tiệm mới");
  EXPECT_TRUE(stored["shopPhone2"].is_null());
  // Compares the whole object: "false" has become false, and no entries beyond the two sent
  // remain.
  EXPECT_EQ(stored["menuSettings"], TJson({{"tao_don", false}, {"don_hang", true}}));
  EXPECT_EQ(stored["saleSettings"]["dineInMode"], false);
  EXPECT_EQ(stored["saleSettings"]["prePayPreOrder"], true);
  // Sent without it, the sale settings lose the QR switch.
  EXPECT_FALSE(stored["saleSettings"].contains("enableQrOrder"));
  EXPECT_EQ(stored["pointSettings"]["enable"], true);
  // Numbers are kept as sent.
  EXPECT_EQ(stored["pointSettings"]["valueGetPoint"], " 100000 ");
  EXPECT_EQ(stored["shippingFeeSettings"]["enableSameFee"], true);
}

// The reply joins two fixed catalogues with settings from the shop's row. The list of business
// types is sent twice, under two key names, and both copies must stay equal.
TEST_F(SettingsScreens, SettingInfoReadsCataloguesAndStoredSettings) {
  TJson reply = shop.get("/shop/settingInfo");
  ASSERT_TRUE(ok(reply)) << reply.dump();
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"error", "businessTypes", "shopUtilities", "billSettings",
                                                      "cardSettings", "shippingFeeSettings", "filterSettings",
                                                      "Business_Types"}));
  // Guards the index 20 used below.
  ASSERT_EQ(reply["businessTypes"].size(), 25u);
  EXPECT_EQ(reply["businessTypes"], reply["Business_Types"]);
  // Pins an entry by its position, so inserting or moving a business type ahead of it fails the
  // test.
  EXPECT_EQ(reply["businessTypes"][20],
            TJson({{"id", "5e1d4f48-db44-54fd-8d31-17fa923aea2c"}, {"label", "Nails"}, {"option", "Service"}}));
  EXPECT_EQ(keys_of(reply["businessTypes"][0]), (std::vector<std::string>{"id", "label", "option"}));

  // Utilities are expected in this order, and the size check before the loop keeps the indexes in
  // range.
  const std::vector<std::string> utility_ids = {
      "f9f150ef-c9ea-531c-a549-de01251e7156", "2f63db7f-5aa8-54bf-95f7-be4cbc794258",
      "7d001af2-2a10-5657-8188-24a735c204f3", "a659c727-ec31-575c-a57e-9b39a7263918",
      "61222e52-b51e-5f68-ac38-f1d910ddda4c"};
  ASSERT_EQ(reply["shopUtilities"].size(), utility_ids.size());
  for (std::size_t i = 0; i < utility_ids.size(); ++i) {
    EXPECT_EQ(reply["shopUtilities"][i]["id"], utility_ids[i]);
    EXPECT_EQ(reply["shopUtilities"][i]["groupKey"], "shopUtilities");
    // Only the presence of these two keys is checked, not their values.
    EXPECT_TRUE(reply["shopUtilities"][i].contains("noChange"));
    EXPECT_TRUE(reply["shopUtilities"][i].contains("createdAt"));
  }
  EXPECT_EQ(reply["filterSettings"], TJson::object());
  EXPECT_EQ(reply["billSettings"]["titleValue"], "Hoá đơn bán hàng");
  EXPECT_EQ(reply["shippingFeeSettings"]["fee"], 20000);

  // A null column is answered as null; the default bill title seen above is not filled in again on
  // reading.
  write_shop({{"billSettings", nullptr}});
  EXPECT_TRUE(shop.get("/shop/settingInfo")["billSettings"].is_null());
}

}  // namespace
