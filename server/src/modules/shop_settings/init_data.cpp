/*
 * Gives a new shop its starting settings by looking up one row of a fixed table and applying it
 * over the settings the shop row already holds. The first business type id chooses the row, and
 * the table's last row serves every id that is not listed. The changed settings go to the shop row
 * in one update, and the tax data status is marked only after that has succeeded. Both writes
 * count on the caller's transaction to stand or fall together.
 */
#include "modules/shop_settings/init_data.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shop/setting_shop_record.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// One setting of a row: a key and the value it gets (true, false or a whole
// number), in the order the row sets them.
struct SettingValue {
  // A view, not a copy: the table fills it from string literals, which live as long as the
  // program. A key built at run time would dangle.
  std::string_view key;
  // Json, so that one list can hold switches such as true beside numbers such as 60.
  Json value;
};

using Keys = std::vector<std::string_view>;
using Values = std::vector<SettingValue>;

// A row names only what it changes. Settings it does not mention keep the shop's stored values,
// except where one of the two replaced flags is set.
struct BusinessDefaults {
  Keys ids = {};  // empty: the row of every other id
  Keys menu = {};
  bool menu_replaced = false;  // the menu holds exactly the listed keys
  Values sale = {};
  Keys bill = {};
  Values product = {};
  bool filter_replaced = false;  // filterSettings becomes default_filter_settings
};

const Keys kCafeMenu = {"phong_ban", "ban_kem", "nguyen_lieu", "nhan_vien", "cham_cong"};
const Keys kRepairMenu = {"sua_chua", "nhan_vien"};
const Keys kStaffMenu = {"nhan_vien"};

// The table copies the three menus above, so it is built on the first call, when they are normally
// filled, and not while the program's globals are still being set up. Rows with ids may be added
// anywhere before the last one; the row without ids must stay last, because defaults_for falls
// back to rows.back().
const std::vector<BusinessDefaults>& business_defaults() {
  static const std::vector<BusinessDefaults> rows = {
      {.ids = {"445d2ddc-ea10-58d9-8fdd-eb27650ac9b3"},  // Gas, Gạo
       .menu = {"no_hang", "hang_thu_hoi", "cho_thue", "nhan_vien", "cham_cong"},
       .sale = {{"remindAuto", 2}, {"defaultPeriod", 60}, {"employee", true}, {"suggestRecentBoughtProducts", true}},
       .bill = {"totalDayUse", "previousTransaction", "debtGoods"},
       .product = {{"forRent", true}}},
      {.ids = {"cb609755-906f-59b6-8361-265d24abc557"},  // Cho thuê trang phục
       .menu = {"tao_don", "cho_thue", "lich_thue", "san_pham", "kho_hang", "khach_hang", "bao_cao", "nhan_vien",
                "cham_cong", "don_hang", "thu_chi", "so_no", "accounting"},
       .menu_replaced = true,
       .bill = {"showRentPayment", "rentByDay"},
       .product = {{"image", true}, {"unit", true}, {"unitConvert", false}, {"description", false},
                   {"pricePromotion", false}, {"priceWholesale", false}, {"barcode", false}, {"classify", true},
                   {"weight", false}, {"location", false}, {"internalNote", false}, {"publicOnWeb", true},
                   {"forRent", true}, {"label", false}, {"videos", false}},
       .filter_replaced = true},
      {.ids = {"17c6bc7c-a036-52ff-a52f-e4355d28cb8b"},  // Giặt ủi
       .menu = {"nhan_vien", "cham_cong"},
       .bill = {"barcodeOrder"},
       .product = {{"forRent", false}},
       .filter_replaced = true},
      {.ids = {"fd9a9717-1934-5b0d-a6d1-a44f1bcb3967", "15c55442-b30f-5c18-9ba7-abc348825b35"},  // Mỹ phẩm; Mẹ & Bé
       .menu = {"van_chuyen", "hang_order", "nhan_vien"},
       .product = {{"forRent", false}}},
      {.ids = {"48d869de-8ce6-5134-bdca-5b9340cc01a0"},  // Thời trang
       .menu = {"van_chuyen", "hang_order", "nhan_vien", "cham_cong"},
       .product = {{"forRent", true}}},
      {.ids = {"253e4bab-0a2b-5852-b9f1-fdc5c2786cff"}, .menu = kCafeMenu, .product = {{"forRent", false}}},  // Cafe
      {.ids = {"41334e60-9886-5f0d-9d2e-5e87d251d482"},  // Quán ăn & Ăn vặt
       .menu = kCafeMenu,
       .bill = {"deskInfo", "timeServer", "seller"},
       .product = {{"forRent", false}}},
      {.ids = {"8e750774-d6b6-5cfb-a354-537db231a343"},  // Karaoke & Bida
       .menu = kCafeMenu,
       .product = {{"forRent", false}, {"chargeByHour", true}}},
      {.ids = {"53d043c8-2105-5be3-b89a-a13455b8275a", "3ce15dce-fa4e-5a80-b19c-c5dd7ba8655d"},  // Điện thoại; Điện máy
       .menu = kRepairMenu,
       .product = {{"forRent", false}}},
      {.ids = {"31d8175d-30c9-559e-80ac-64bb51321bc3"},  // Xe, Gara
       .menu = kRepairMenu,
       .sale = {{"setTimeReturn", true}},
       .product = {{"forRent", false}}},
      {.ids = {"757055a1-5a30-501c-a428-33efd696e3c4", "c16e8fc4-65a3-59df-86cc-29e3d920b1e6",
               "5e1d4f48-db44-54fd-8d31-17fa923aea2c", "862ba0cf-97b5-5a2b-b402-ab8d833d9ae6"},
       .menu = kStaffMenu,
       .sale = {{"setTimeReturn", true}},
       .product = {{"forRent", false}}},
      {.ids = {"105591ac-84e8-5b0f-9f35-d191c7b973d7", "0cfbb7c6-4128-5176-9e73-9aa160abd0e0",
               "af158967-ff0c-59d0-924e-5c081b3f17c0", "0081722b-8fb7-53f7-b084-84b8fc6628d1",
               "ec8b65c0-ac74-582d-bbea-609575016d79", "5cb4379e-4dec-523d-a6a1-55f8104df48a",
               "e11505f1-36af-58a6-b482-0f2070620076", "2d563cc1-996a-5f17-a99d-0d89fe83e9c0"},
       .menu = kStaffMenu,
       .product = {{"forRent", false}}},
      {.ids = {"3ae4dd4c-c5c5-53d6-994e-80f6bb7ae9b0"}, .menu = kStaffMenu, .sale = {{"setTimeReturn", true}}},  // Khác
      {.ids = {}, .menu = kStaffMenu},
  };
  return rows;
}

// The row of the first id: a text of 36 characters found in the table, else
// the last row.
const BusinessDefaults& defaults_for(const Json& business_type_ids) {
  const auto& rows = business_defaults();
  // Only the first id counts: a known id in second place has no effect. A value that is not a
  // list, or an empty list, gives a null pointer and so the last row.
  const Json* first = business_type_ids.is_array() && !business_type_ids.empty() ? &business_type_ids[0] : nullptr;
  // The type is tested before get_ref, which throws on a value that is not a text.
  if (first == nullptr || !first->is_string() || first->get_ref<const std::string&>().size() != 36) return rows.back();
  const std::string& id = first->get_ref<const std::string&>();
  for (const BusinessDefaults& row : rows)
    for (std::string_view known : row.ids)
      if (known == id) return row;
  return rows.back();
}

// Overwrites a key that is present and adds a missing one; other keys are untouched. With
// {"forRent", false} and {"chargeByHour", true}, the object {"forRent": true, "image": true}
// becomes {"forRent": false, "image": true, "chargeByHour": true}.
void set_values(Json& object, const Values& values) {
  for (const SettingValue& v : values) object[std::string(v.key)] = v.value;
}

}  // namespace

// A key that holds false is switched on as well; nothing here switches one off.
void set_keys_true(Json& object, std::span<const std::string_view> keys) {
  for (std::string_view key : keys) object[std::string(key)] = true;
}

Json default_filter_settings() {
  // The double braces matter: {{"timeLabel", "today"}} is an object with one member, while a
  // single pair would make a list of two texts. {5, 4, 2} becomes a list because its elements are
  // not key and value pairs.
  return Json{{"reportProfitSale",
               {{"timeFilter", {{"timeLabel", "today"}}}, {"timeType", "time"}, {"arrayStatus", {5, 4, 2}}}}};
}

Status write_business_type_defaults(DbConn& conn, const Json& shop_row, const Json& business_type_ids,
                                    const Json& currency, const Json& shop_name) {
  // These are working copies; shop_row itself is not changed. A setting that is missing or not an
  // object starts out empty.
  Json sale = object_field_or_empty(shop_row, "saleSettings");
  Json bill = object_field_or_empty(shop_row, "billSettings");
  Json menu = object_field_or_empty(shop_row, "menuSettings");
  Json product = object_field_or_empty(shop_row, "productSettings");
  Json filter = object_field_or_empty(shop_row, "filterSettings");

  const BusinessDefaults& row = defaults_for(business_type_ids);
  // The menu must be emptied before the keys are set, or the row's own entries would be lost. For
  // the costume rental row the result is exactly its 13 keys, whatever was stored before.
  if (row.menu_replaced) menu = Json::object();
  set_keys_true(menu, row.menu);
  set_values(sale, row.sale);
  set_keys_true(bill, row.bill);
  set_values(product, row.product);
  // Replaces the stored filters as a whole and merges nothing; for other rows the stored filters
  // are written back as they were.
  if (row.filter_replaced) filter = default_filter_settings();

  // The ids are stored as received, even when none of them is in the table and the last row was
  // used.
  Json changes = {{"menuSettings", std::move(menu)},       {"saleSettings", std::move(sale)},
                  {"billSettings", std::move(bill)},       {"productSettings", std::move(product)},
                  {"filterSettings", std::move(filter)},   {"businessTypeIds", business_type_ids},
                  {"currency", currency},                  {"shopName", shop_name}};
  // Returning here keeps the status below from reading "completed" for a shop whose settings were
  // not stored.
  if (auto written = update_shop_row(conn, read_string_field(shop_row, "shopId"), changes); !written) return written;
  return write_setting_shop_field(conn, read_string_field(shop_row, "shopId"), "taxDataStatus", "completed");
}

}  // namespace mirel
