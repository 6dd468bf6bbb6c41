#include "modules/shop_settings/mod.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "http/handler_road.hpp"
#include "modules/accounting/tax_data_init.hpp"
#include "modules/shop_settings/bank_info.hpp"
#include "modules/shop_settings/campaigns.hpp"
#include "modules/shop_settings/classify_lists.hpp"
#include "modules/shop_settings/commission.hpp"
#include "modules/shop_settings/desk_list.hpp"
#include "modules/shop_settings/discount_lists.hpp"
#include "modules/shop_settings/employees_desks.hpp"
#include "modules/shop_settings/list_order.hpp"
#include "modules/shop_settings/money_sources.hpp"
#include "modules/shop_settings/price_lists.hpp"
#include "modules/shop_settings/promotions.hpp"
#include "modules/shop_settings/remind_debt.hpp"
#include "modules/shop_settings/reminders.hpp"
#include "modules/shop_settings/setting_info.hpp"
#include "modules/shop_settings/setting_shop.hpp"
#include "modules/shop_settings/share_templates.hpp"
#include "modules/shop_settings/shift_detail.hpp"
#include "modules/shop_settings/shifts.hpp"
#include "modules/shop_settings/shop_init.hpp"
#include "modules/shop_settings/stock_overview.hpp"
#include "modules/shop_settings/working_desk.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The id of GET /shop/dataPriceList: a whole number written in decimal.
Result<std::int64_t> read_price_list_id(const QueryParams& query) {
  const std::string* text = query.get("id");
  std::optional<std::int64_t> id = text ? parse_signed_integer_text(*text) : std::nullopt;
  if (!id) return fail_code("validate");
  return *id;
}

// The overload that raises through the bus (the other takes the caller's
// raiser).
Result<Json> delete_classify(DbConn& conn, const Session& session, const Json& body) {
  return delete_shop_classify(conn, session, body);
}

// The image is looked for before the database lock is taken.
Response update_shop_avatar_handler(const AppStatePtr& state, Request& req) {
  auto read = json_body([&state](Json& body) { return read_avatar_address(body, state->images_dir); });
  return write_route(state, req, read, update_shop_avatar);
}

// GET /shift/mapEmployees answers an empty map: nothing to read, so no
// database lock beyond the session check's.
Response shift_employees_answer(const Session&, NoInput&) {
  return ok_response(Json{{"mapEmployees", Json::object()}});
}

// Routes of the shop's own lists: commission schemes, price lists, money
// sources, the stock overview, marketing campaigns and the lists' order.
void shop_list_routes(RouteGroup& g) {
  // Commission schemes.
  g.post("/shop/addProductRose", write_handler(whole_json_body, add_product_rose));
  g.put("/shop/updateProductRose", write_handler(whole_json_body, update_product_rose));
  g.del("/shop/removeProductRose", write_handler(whole_json_body, remove_product_rose));
  // Price lists.
  g.post("/shop/addPriceList", write_handler(whole_json_body, add_price_list));
  g.put("/shop/updatePriceList", write_handler(whole_json_body, update_price_list));
  g.del("/shop/removePriceList", write_handler(whole_json_body, remove_price_list));
  g.get("/shop/dataPriceList", read_handler(query_params(read_price_list_id), data_price_list));
  // Money sources.
  g.post("/shop/transferMoney", write_handler(whole_json_body, transfer_money));
  // Stock overview.
  // (the recount writes its values back into the shop's row)
  g.get("/shop/warehouseData", write_handler(no_input, warehouse_data));
  // Marketing campaigns.
  g.post("/shop/addMarketingCamp", write_handler(whole_json_body, add_marketing_camp));
  g.put("/shop/changeStatusMarketingCamp", write_handler(whole_json_body, change_status_marketing_camp));
  g.del("/shop/removeMarketingCamp", write_handler(whole_json_body, remove_marketing_camp));
  g.get("/shop/getMarketingCamp", read_handler(no_input, get_marketing_camp));
  // Ordering of the shop's lists.
  g.put("/shop/updatePositionOfLabels", write_handler(whole_json_body, update_position_of_labels));
  g.put("/shop/updateOrderGroupContacts", write_handler(whole_json_body, update_order_group_contacts));
  g.put("/shop/updateOrderProductCategories", write_handler(whole_json_body, update_order_product_categories));
}

// Routes of the settings screens and of the SettingShops row, and the new
// shop's data.
void settings_screen_routes(RouteGroup& g) {
  // Settings screens: balances and bank account, employees, desks, avatar,
  // setting info and the classify lists.
  g.get("/shop/mapSourceMoney", read_handler(no_input, get_map_source_money));
  g.del("/shop/deleteBankInfo", write_handler(no_input, delete_bank_info));
  g.put("/shop/updateBankInfo", write_handler(whole_json_body, update_bank_info));
  g.get("/shop/listEmployees", read_handler(no_input, list_employees));
  g.put("/shop/desks", write_handler(whole_json_body, update_desks));
  g.put("/shop/avatar", update_shop_avatar_handler);
  g.put("/shop/settingInfo", write_handler(whole_json_body, update_setting_info));
  g.get("/shop/settingInfo", read_handler(no_input, get_setting_info));
  g.post("/shop/classifies/create", write_handler(whole_json_body, create_shop_classify));
  g.put("/shop/classifies/update", write_handler(whole_json_body, update_shop_classify));
  g.del("/shop/classifies/delete", write_handler(whole_json_body, delete_classify));
  g.put("/shop/updateExtraClassifiesIncomeFee", write_handler(whole_json_body, update_extra_classifies_income_fee));
  // The SettingShops row: tax settings, message templates, debt reminder.
  g.put("/settingShop/configTaxFee", write_handler(whole_json_body, update_config_tax_fee));
  g.put("/settingShop/configTaxBase", write_handler(whole_json_body, update_config_tax_base));
  g.get("/settingShop/taxConfig", read_handler(no_input, get_tax_config));
  g.get("/settingShop/taxDataStatus", read_handler(no_input, get_tax_data_status));
  // The one-time tax-data build (accounting); a failed build leaves nothing.
  g.put("/settingShop/taxDataStatus/init", write_handler(no_input, run_tax_data_init));
  g.get("/settingShop/remindShare", read_handler(no_input, get_remind_share));
  g.put("/settingShop/remindShare", write_handler(json_body(read_remind_share_body), save_remind_share));
  g.get("/settingShop/shopShare", read_handler(no_input, get_shop_share));
  g.put("/settingShop/shopShare", write_handler(json_body(read_shop_share_body), save_shop_share));
  g.get("/settingShop/productShare", read_handler(no_input, get_product_share));
  g.put("/settingShop/productShare", write_handler(json_body(read_product_share_body), save_product_share));
  g.get("/settingShop/remindDebt", read_handler(no_input, get_remind_debt));
  g.put("/settingShop/remindDebt", write_handler(json_body(read_remind_debt_setting), update_remind_debt));
  // A new shop's settings and sample products; the pictures' URLs name the
  // host the client reached, and the files go beside the database.
  g.put("/shop/initShopData", [](const AppStatePtr& state, Request& req) {
    std::string host = sample_image_host(req.header("host"));
    auto read = json_body([&](Json& body) { return read_init_shop_data(body, host, state->images_dir); });
    return write_route(state, req, read, init_shop_data);
  });
}

// Routes of the working desks, the cashier shifts and the discount
// programmes.
void desk_shift_discount_routes(RouteGroup& g) {
  // Working desks: the open orders of the tables, named by their version.
  g.post("/workingDesk/create", write_handler(json_body(read_desk_create), create_working_desk));
  g.del("/workingDesk/remove", write_handler(json_body(read_desk_remove), remove_working_desk));
  g.get("/workingDesk/list", read_handler(no_input, list_working_desks));
  g.put("/workingDesk/update", write_handler(json_body(read_desk_update), update_working_desk));
  // Cashier shifts.
  g.post("/shift/create", write_handler(json_body(check_shift_create_body), create_shift));
  g.put("/shift/close", write_handler(json_body(check_shift_close_body), close_shift));
  g.put("/shift/updateNote", write_handler(json_body(check_shift_note_body), update_shift_note));
  g.get("/shift/list", snapshot_read_handler(query_params(check_shift_list_query), list_shifts));
  g.get("/shift/mapEmployees", session_handler(no_input, shift_employees_answer));
  g.get("/shift/detail/{shiftId}", read_handler(read_path_param, shift_detail));
  // Discount programmes: promotions, reminders, sent messages and the lists.
  g.post("/discount/promotion/create", write_handler(json_body(check_promotion_create_body), create_promotion));
  g.put("/discount/promotion/update", write_handler(json_body(check_promotion_update_body), update_promotion));
  g.del("/discount/promotion/delete", write_handler(json_body(check_promotion_id_body), delete_promotion));
  g.get("/discount/promotion/{promotionId}", read_handler(read_path_param, read_promotion));
  g.put("/discount/reminder/update", write_handler(json_body(check_reminder_update_body), update_reminder));
  g.get("/discount/reminder/{reminderId}", read_handler(read_path_param, read_reminder));
  g.post("/discount/sentMessage", write_handler(json_body(check_sent_message_body), record_sent_message));
  g.get("/discount/listReminders", read_handler(no_input, list_reminders));
  g.get("/discount/listPromotions", read_handler(no_input, list_promotions));
  g.get("/discount/listDiscounts", read_handler(no_input, list_discounts));
}

}  // namespace

RouteGroup shop_settings_routes() {
  RouteGroup g;
  shop_list_routes(g);
  settings_screen_routes(g);
  desk_shift_discount_routes(g);
  return g;
}

}  // namespace mirel
