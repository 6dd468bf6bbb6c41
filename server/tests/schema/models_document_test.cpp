// The embedded schema document: every table with its field count, the shape
// that the model reader and the schema sync rely on, and the fields whose
// defaults, storage modes and keys are the easiest to get wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/embedded.hpp"

namespace {

using nlohmann::json;
using namespace nlohmann::literals;

// Parsed once, on first use, and kept until the program ends, so references and pointers into it
// stay valid in every test. A missing document gives a null value, over which loops run zero
// times; the first test therefore asserts that it is an array. Malformed text throws from the
// parse instead.
const json& models_document() {
  static const json doc = [] {
    auto text = mirel::embedded_document("models.json");
    if (!text) return json();
    return json::parse(*text);
  }();
  return doc;
}

// Returns a pointer into the shared document, or null when no model has this table. It searches by
// table name, which often differs from the model name, as with CheckInventory and
// CheckInventories.
const json* find_model(std::string_view table) {
  for (const auto& m : models_document())
    if (m.at("table") == table) return &m;
  return nullptr;
}

// Null stands for an unknown table as well as an unknown field, so callers have one case to check
// before they use the result.
const json* find_field(std::string_view table, std::string_view field) {
  const json* m = find_model(table);
  if (m == nullptr) return nullptr;
  for (const auto& f : m->at("fields"))
    if (f.at("name") == field) return &f;
  return nullptr;
}

TEST(ModelsDocument, EveryTableWithItsFieldCount) {
  const json& doc = models_document();
  ASSERT_TRUE(doc.is_array());
  // The number of models is fixed here and once more by the list below, so adding a table means
  // changing both.
  ASSERT_EQ(doc.size(), 39u);

  struct Case {
    const char* model;
    const char* table;
    std::size_t fields;
  };
  // In document order, which is the alphabetical order of the model names.
  const std::vector<Case> cases = {
      {"Birthday", "Birthdays", 19},
      {"CashBook", "CashBooks", 21},
      {"CheckInventory", "CheckInventories", 17},
      {"Contact", "Contacts", 62},
      {"CustomerTreatment", "CustomerTreatments", 16},
      {"DayTracker", "DayTrackers", 7},
      {"DebtGoods", "DebtGoods", 24},
      {"DiscountMessageTracker", "DiscountMessageTrackers", 5},
      {"Employee", "Employees", 9},
      {"ExportLine", "ExportLines", 15},
      {"ExportOrder", "ExportOrders", 18},
      {"ImportLine", "ImportLines", 22},
      {"ImportOrder", "ImportOrders", 33},
      {"LineBreakdowns", "LineBreakdowns", 14},
      {"MetaData", "MetaData", 7},
      {"OrderPay", "OrderPays", 14},
      {"PayBook", "PayBooks", 27},
      {"Product", "Products", 81},
      {"Promotion", "Promotions", 23},
      {"QrOrderRequest", "QrOrderRequests", 10},
      {"Reminder", "Reminders", 18},
      {"SellLine", "SellLines", 40},
      {"SellOrder", "SellOrders", 73},
      {"SettingShop", "SettingShops", 12},
      {"Shift", "Shifts", 12},
      {"ShiftLine", "ShiftLines", 8},
      {"Shop", "Shops", 93},
      {"TaxCost", "TaxCosts", 11},
      {"TaxDeadProduct", "TaxDeadProducts", 6},
      {"TaxDetailInventory", "TaxDetailInventories", 15},
      {"TaxLine", "TaxLines", 16},
      {"TaxOpenInventory", "TaxOpenInventories", 8},
      {"TaxSetting", "TaxSettings", 8},
      {"TaxSummaryInventory", "TaxSummaryInventories", 14},
      {"TaxSummaryMoney", "TaxSummaryMoneys", 12},
      {"TreatmentItems", "TreatmentItems", 9},
      {"WareHouse", "WareHouses", 20},
      {"WareHouseLine", "WareHouseLines", 18},
      {"WorkingDesk", "WorkingDesks", 8},
  };
  // Has to stop the test on a mismatch: the loop uses one index for both lists, and reading a
  // constant JSON array past its end is undefined.
  ASSERT_EQ(cases.size(), doc.size());
  // Compares position by position, so a model put in the wrong place fails there and for each one
  // it has shifted. A field added to a model needs its count raised here.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].table);
    EXPECT_EQ(doc[i].at("model"), cases[i].model);
    EXPECT_EQ(doc[i].at("table"), cases[i].table);
    EXPECT_EQ(doc[i].at("fields").size(), cases[i].fields);
  }
}

// What every model must satisfy for the reader, the schema sync and the side
// storage to work: one key field first, distinct names, exact type and
// storage texts, keys only where a mode uses them, indexes over real fields.
TEST(ModelsDocument, EveryModelIsWellFormed) {
  // The type names are matched exactly, capitals included. The keys of a mode may use only the
  // smaller set after it: a whole number inside such a value, like roomId of a desk, is declared
  // REAL.
  const std::set<std::string> types = {"TEXT", "INTEGER", "REAL", "BOOLEAN", "DATE", "JSON", "ARRAY"};
  const std::set<std::string> key_types = {"TEXT", "REAL", "BOOLEAN"};
  // A closed list, so a misspelled member such as "defualt" fails instead of being ignored.
  const std::set<std::string> field_members = {"name", "type", "pk", "default", "as", "keys"};
  std::set<std::string> tables;
  for (const auto& m : models_document()) {
    const std::string table = m.at("table");
    SCOPED_TRACE(table);
    EXPECT_TRUE(tables.insert(table).second) << "table declared twice";
    // model, table, fields, indexes; leafIndexes where reads find a leaf.
    EXPECT_EQ(m.size(), m.contains("leafIndexes") ? 5u : 4u);
    const json& fields = m.at("fields");
    // The least a model can have is its key field, createdAt and updatedAt. Stopping here also
    // keeps the look at the last but one field below within the array.
    ASSERT_GE(fields.size(), 3u);

    std::set<std::string> names;
    int pks = 0;
    for (const auto& f : fields) {
      const std::string name = f.at("name");
      SCOPED_TRACE(name);
      EXPECT_TRUE(names.insert(name).second) << "field declared twice";
      for (const auto& [member, _] : f.items()) EXPECT_TRUE(field_members.contains(member)) << member;
      const std::string type = f.at("type");
      EXPECT_TRUE(types.contains(type)) << type;
      // The mark is present and true, or absent. That leaves one way to write each case, and the
      // count below can rely on it.
      if (f.contains("pk")) {
        EXPECT_EQ(f.at("pk"), true);  // false is written by leaving the member out
        ++pks;
      }
      // The default is wrapped in an object so that a default of null, written as a value of null,
      // stays distinct from having no default. The single member is either a generator or a fixed
      // value, never both.
      if (f.contains("default")) {
        const json& d = f.at("default");
        ASSERT_TRUE(d.is_object());
        ASSERT_EQ(d.size(), 1u);
        // Only two generators are known, one for ids and one for times; any other name is refused.
        if (d.contains("fn")) {
          EXPECT_TRUE(d.at("fn") == "uuid" || d.at("fn") == "now") << d;
        } else {
          EXPECT_TRUE(d.contains("value")) << d;
        }
      }
      // A field without a mode reads as empty text here and skips the mode checks, but not the
      // check that it has no key list.
      const std::string as = f.value("as", "");
      if (!as.empty()) {
        // Only JSON fields carry a mode; ARRAY fields are lists by default.
        EXPECT_EQ(type, "JSON");
        EXPECT_TRUE(as == "list" || as == "rows" || as == "cols") << as;
      }
      const bool keyed = as == "rows" || as == "cols";
      // Holds in both directions: a "rows" or "cols" field must list its keys, and any other
      // field, "list" included, must not.
      EXPECT_EQ(f.contains("keys"), keyed);
      if (keyed) {
        ASSERT_FALSE(f.at("keys").empty());
        std::set<std::string> key_names;
        for (const auto& k : f.at("keys")) {
          // A key has a name and a type and nothing else, so no default or mode can be given to
          // it.
          EXPECT_EQ(k.size(), 2u);
          EXPECT_TRUE(key_names.insert(k.at("name")).second) << k;
          EXPECT_TRUE(key_types.contains(k.at("type"))) << k;
        }
      }
    }
    // Together with the next check this leaves exactly one key field, in first place. A second one
    // further down would pass the next check but fail this one.
    EXPECT_EQ(pks, 1);
    EXPECT_EQ(fields.front().value("pk", false), true) << "key field must come first";
    // The two time fields close every model, in this order. Whole objects are compared, so giving
    // either of them a default or another member fails too.
    EXPECT_EQ(fields[fields.size() - 2], R"({"name": "createdAt", "type": "DATE"})"_json);
    EXPECT_EQ(fields.back(), R"({"name": "updatedAt", "type": "DATE"})"_json);

    // Runs after the loop over the fields because it needs the complete set of names; a column is
    // looked up there whatever its place in the model.
    for (const auto& ix : m.at("indexes")) {
      // The uniqueness and the columns are always written out; the descending columns are the only
      // optional member.
      EXPECT_EQ(ix.size(), ix.contains("desc") ? 3u : 2u);
      EXPECT_TRUE(ix.at("unique").is_boolean());
      ASSERT_FALSE(ix.at("fields").empty());
      for (const auto& col : ix.at("fields")) EXPECT_TRUE(names.contains(col)) << "index on unknown " << col;
      // A set of JSON values, so the descending columns can be looked up without converting them.
      // They only mark columns of the same index and cannot add new ones.
      const std::set<json> fields_of_index(ix.at("fields").begin(), ix.at("fields").end());
      for (const auto& col : ix.value("desc", json::array()))
        EXPECT_TRUE(fields_of_index.contains(col)) << "descending " << col << " not in the index";
    }
  }
}

// Whole field declarations where a slip is easy: null versus absent defaults,
// strings that look like numbers, negative and fractional numbers, "cols"
// and "rows" with their key lists, and a key field without a generator.
TEST(ModelsDocument, FieldsThatAreEasyToGetWrong) {
  // Each case holds the full declaration, so a member too many fails like one that is missing. The
  // order of members inside an object does not matter to the comparison, but the order of a key
  // list does, since that is an array.
  const std::vector<std::pair<std::pair<const char*, const char*>, json>> cases = {
      {{"SettingShops", "shopId"}, R"({"name": "shopId", "type": "TEXT", "pk": true})"_json},
      {{"DayTrackers", "id"}, R"({"name": "id", "type": "TEXT", "pk": true, "default": {"fn": "uuid"}})"_json},
      {{"CustomerTreatments", "time"}, R"({"name": "time", "type": "DATE", "default": {"fn": "now"}})"_json},
      {{"Products", "lastUpdatedAt"}, R"({"name": "lastUpdatedAt", "type": "DATE", "default": {"fn": "now"}})"_json},
      {{"Products", "vat"}, R"({"name": "vat", "type": "REAL", "default": {"value": -3}})"_json},
      {{"Products", "tncnRate"}, R"({"name": "tncnRate", "type": "REAL", "default": {"value": 0.5}})"_json},
      {{"Products", "expiryDate"}, R"({"name": "expiryDate", "type": "DATE", "default": {"value": null}})"_json},
      {{"Products", "crcSlug"}, R"({"name": "crcSlug", "type": "INTEGER"})"_json},
      {{"SellOrders", "issuerTaxCode"}, R"({"name": "issuerTaxCode", "type": "TEXT", "default": {"value": "0"}})"_json},
      {{"SellOrders", "discountType"}, R"({"name": "discountType", "type": "TEXT", "default": {"value": "$"}})"_json},
      {{"ImportOrders", "discountType"}, R"({"name": "discountType", "type": "TEXT", "default": {"value": "%"}})"_json},
      {{"Contacts", "textNote"}, R"({"name": "textNote", "type": "TEXT", "default": {"value": ""}})"_json},
      {{"Contacts", "notes"}, R"({"name": "notes", "type": "JSON", "default": {"value": []}})"_json},
      {{"SellLines", "metaInfo"}, R"({"name": "metaInfo", "type": "JSON", "default": {"value": null}})"_json},
      {{"SellOrders", "metaInfo"}, R"({"name": "metaInfo", "type": "JSON"})"_json},
      {{"PayBooks", "payForIds"}, R"({"name": "payForIds", "type": "ARRAY"})"_json},
      {{"Shifts", "isClosed"}, R"({"name": "isClosed", "type": "BOOLEAN"})"_json},
      {{"Contacts", "birthdays"}, R"({"name": "birthdays", "type": "JSON", "default": {"value": []}, "as": "list"})"_json},
      {{"Shops", "extraClassifiesIncome"},
       R"({"name": "extraClassifiesIncome", "type": "ARRAY",
           "default": {"value": ["6ef12397-0278-52f5-9e08-c12eb8086068"]}})"_json},
      {{"SellOrders", "redeemInfo"},
       R"({"name": "redeemInfo", "type": "JSON", "default": {"value": null}, "as": "cols",
           "keys": [{"name": "isDirectRedeem", "type": "BOOLEAN"}, {"name": "pointValue", "type": "REAL"},
                    {"name": "redeemType", "type": "TEXT"}, {"name": "redeemValue", "type": "REAL"}]})"_json},
      {{"SellOrders", "addressToShip"},
       R"({"name": "addressToShip", "type": "JSON", "as": "cols",
           "keys": [{"name": "detail", "type": "TEXT"}, {"name": "shortAddress", "type": "TEXT"},
                    {"name": "gmap", "type": "TEXT"}]})"_json},
      {{"CheckInventories", "lines"},
       R"({"name": "lines", "type": "JSON", "default": {"value": []}, "as": "rows",
           "keys": [{"name": "appInventory", "type": "REAL"}, {"name": "productId", "type": "TEXT"},
                    {"name": "quantity", "type": "REAL"}]})"_json},
      {{"Products", "properties"},
       R"({"name": "properties", "type": "JSON", "default": {"value": []}, "as": "rows",
           "keys": [{"name": "key", "type": "TEXT"}, {"name": "value", "type": "TEXT"},
                    {"name": "id", "type": "REAL"}]})"_json},
      {{"Shops", "incomeClassifies"},
       R"({"name": "incomeClassifies", "type": "JSON", "as": "rows",
           "keys": [{"name": "id", "type": "TEXT"}, {"name": "groupKey", "type": "TEXT"},
                    {"name": "label", "type": "TEXT"}, {"name": "noChange", "type": "BOOLEAN"},
                    {"name": "createdAt", "type": "TEXT"}, {"name": "updatedAt", "type": "TEXT"}]})"_json},
      {{"Shops", "shippingFeeSettings"},
       R"({"name": "shippingFeeSettings", "type": "JSON",
           "default": {"value": {"enableSameFee": false, "fee": 20000, "enableFreeShip": false, "amount": 500000}},
           "as": "cols",
           "keys": [{"name": "amount", "type": "REAL"}, {"name": "enableFreeShip", "type": "BOOLEAN"},
                    {"name": "enableSameFee", "type": "BOOLEAN"}, {"name": "fee", "type": "REAL"}]})"_json},
      {{"Shops", "desks"},
       R"({"name": "desks", "type": "JSON",
           "default": {"value": [{"roomId": 1, "deskId": 1001, "roomLabel": "Khu vực 1", "deskLabel": "Bàn 1",
                                  "enableQrOrder": true}]},
           "as": "rows",
           "keys": [{"name": "roomId", "type": "REAL"}, {"name": "deskId", "type": "REAL"},
                    {"name": "roomLabel", "type": "TEXT"}, {"name": "deskLabel", "type": "TEXT"},
                    {"name": "enableQrOrder", "type": "BOOLEAN"}]})"_json},
  };
  for (const auto& [where, expected] : cases) {
    SCOPED_TRACE(std::string(where.first) + "." + where.second);
    const json* f = find_field(where.first, where.second);
    // Ends the whole test at the first missing field, because the next line reads through the
    // pointer. Fields listed after it are then not checked in that run.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(*f, expected);
  }
}

// Members of the long object defaults, picked where a number kind, a null or
// a nested value could slip.
TEST(ModelsDocument, LongDefaults) {
  // The second pair is a JSON pointer into the default and the value expected there. A number in
  // the path picks an array element from zero, so "/redeemCamps/2/redeemId" is the id of the third
  // entry.
  const std::vector<std::pair<std::pair<const char*, const char*>, std::pair<const char*, json>>> cases = {
      {{"SellOrders", "discountInfo"}, {"/promotionMaxValue", nullptr}},
      {{"SellOrders", "discountInfo"}, {"/birthdayType", "%"}},
      {{"SettingShops", "configTaxFee"}, {"/otherCost", json::array()}},
      {{"Shops", "billSettings"}, {"/titleValue", "Hoá đơn bán hàng"}},
      {{"Shops", "billSettings"}, {"/billType", 3}},
      {{"Shops", "stampProductSettings"}, {"/scale", 1.3}},
      {{"Shops", "cardSettings"}, {"/shopee/title", "Shoppe"}},
      {{"Shops", "saleSettings"}, {"/autoPrintSettings", json::object()}},
      {{"Shops", "saleSettings"}, {"/customerInfoInOrder/hideDebt", false}},
      {{"Shops", "pointSettings"}, {"/redeemCamps/2/redeemId", "cf23d952-f399-5b9b-bb46-a9bd540ec1f3"}},
      {{"Shops", "mapSourceMoney"}, {"/c434b087-7990-5654-af4e-16fbb81eb84e", 0}},
      {{"Shops", "productSettings"}, {"/rentInventoryMode", "day"}},
  };
  for (const auto& [where, member] : cases) {
    SCOPED_TRACE(std::string(where.first) + "." + where.second + member.first);
    const json* f = find_field(where.first, where.second);
    ASSERT_NE(f, nullptr);
    // Steps into the wrapper object of the default. A field with no default, or with a generator,
    // throws here, which also fails the test.
    const json& value = f->at("default").at("value");
    const json::json_pointer ptr(member.first);
    // Tells a member that is missing from one that is null: promotionMaxValue is expected to be
    // there with the value null, and a path that leads nowhere must not pass for that.
    ASSERT_TRUE(value.contains(ptr));
    // This comparison alone takes 3 and 3.0 as equal, so a billType written as 3.0 would get
    // through. The check after it compares the kind of number as well.
    EXPECT_EQ(value.at(ptr), member.second);
    // 1.3 stays a real number and 3 an integer one.
    EXPECT_EQ(value.at(ptr).is_number_float(), member.second.is_number_float());
  }
  // The sizes catch entries added or lost beyond the members picked above. Both fields were
  // asserted to exist by the loop, so neither pointer can be null at this point.
  EXPECT_EQ(find_field("Shops", "pointSettings")->at("default").at("value").at("redeemCamps").size(), 3u);
  EXPECT_EQ(find_field("SellOrders", "discountInfo")->at("default").at("value").size(), 9u);
}

TEST(ModelsDocument, Indexes) {
  // Indexes and their columns are arrays, so their order counts in the comparison. Column order
  // matters to the database too: DayTrackers has month and day as an index of its own because the
  // other one starts with shopId. A table without indexes still carries an empty array. Tables not
  // listed here are held only to the general rules above.
  const std::vector<std::pair<const char*, json>> cases = {
      {"Birthdays", json::array()},
      {"SettingShops", json::array()},
      {"Shops", R"([{"unique": false, "fields": ["domain"]}])"_json},
      {"DayTrackers",
       R"([{"unique": false, "fields": ["shopId", "month", "day"]},
           {"unique": false, "fields": ["month", "day"]}])"_json},
      {"QrOrderRequests",
       R"([{"unique": false, "fields": ["shopId", "status", "createdAt", "id"]},
           {"unique": false, "fields": ["shopId", "deskId"]}])"_json},
      {"WareHouseLines",
       R"([{"unique": false, "fields": ["warehouseId"]},
           {"unique": false, "fields": ["shopId", "productId", "createdAt"]},
           {"unique": false, "fields": ["shopId", "createdAt"]}])"_json},
      {"TaxDeadProducts", R"([{"unique": true, "fields": ["shopId", "taxTimeKey", "productId"]}])"_json},
      {"TaxSettings", R"([{"unique": true, "fields": ["shopId", "taxTimeKey"]}])"_json},
      {"TaxLines",
       R"([{"unique": false, "fields": ["shopId", "time"]},
           {"unique": false, "fields": ["shopId", "productId"]},
           {"unique": false, "fields": ["shopId", "pTaxId"]},
           {"unique": false, "fields": ["shopId", "referFromName"]},
           {"unique": true, "fields": ["referFromId", "productId", "taxMoney", "taxStock"]},
           {"unique": false, "fields": ["shopId", "taxMoney", "time", "referFromId", "referFromName", "vatRate",
                                        "tncnRate", "netAmount"]}])"_json},
      {"Products",
       R"([{"unique": false, "fields": ["shopId", "active", "updatedAt"]},
           {"unique": false, "fields": ["shopId", "active", "crcSlug"]},
           {"unique": false, "fields": ["shopId", "active", "publicOnWeb"]},
           {"unique": false, "fields": ["shopId", "active", "noReservation"]},
           {"unique": false, "fields": ["shopId", "classifyId"]},
           {"unique": false, "fields": ["shopId", "pTaxId"]},
           {"unique": false, "fields": ["shopId", "active", "skuCode"]},
           {"unique": false, "fields": ["shopId", "groupId"]}])"_json},
  };
  for (const auto& [table, expected] : cases) {
    SCOPED_TRACE(table);
    const json* m = find_model(table);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->at("indexes"), expected);
  }

  // Unique indexes exist only on the tax books keyed by shop and period.
  std::set<std::string> with_unique;
  // Goes over every model and not just the cases, so a unique index added to any other table is
  // noticed. A table enters the set once, however many unique indexes it has.
  for (const auto& m : models_document())
    for (const auto& ix : m.at("indexes"))
      if (ix.at("unique") == true) with_unique.insert(m.at("table"));
  // An exact match in both directions: the six tables must each have a unique index, and the other
  // 33 must have none.
  EXPECT_EQ(with_unique, (std::set<std::string>{"TaxDeadProducts", "TaxLines", "TaxOpenInventories", "TaxSettings",
                                                "TaxSummaryInventories", "TaxSummaryMoneys"}));
}

}  // namespace
