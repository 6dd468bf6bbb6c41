/*
 * Ties the /shop/... paths and their HTTP methods to the handlers that come from the included
 * module headers. It holds no request logic: the table is filled top to bottom and handed to the
 * caller as one RouteGroup. A new route needs its handler's header included above and one entry in
 * the matching section.
 */
#include "modules/shop_settings/routes.hpp"

#include "modules/shop_settings/bank_info.hpp"
#include "modules/shop_settings/campaigns.hpp"
#include "modules/shop_settings/classify_lists.hpp"
#include "modules/shop_settings/commission.hpp"
#include "modules/shop_settings/employees_desks.hpp"
#include "modules/shop_settings/list_order.hpp"
#include "modules/shop_settings/money_sources.hpp"
#include "modules/shop_settings/price_lists.hpp"
#include "modules/shop_settings/setting_info.hpp"
#include "modules/shop_settings/source_money_screens.hpp"
#include "modules/shop_settings/stock_overview.hpp"

namespace mirel {

// The group is a local built afresh on each call and returned by value, so a caller owns its copy
// and shares nothing with another.
RouteGroup shop_settings_routes() {
  RouteGroup g;
  // Commission schemes.
  g.post("/shop/addProductRose", add_product_rose_handler);
  g.put("/shop/updateProductRose", update_product_rose_handler);
  // Removals are bound to DELETE, so a client has to match the method as well as the path.
  g.del("/shop/removeProductRose", remove_product_rose_handler);
  // Price lists.
  g.post("/shop/addPriceList", add_price_list_handler);
  g.put("/shop/updatePriceList", update_price_list_handler);
  g.del("/shop/removePriceList", remove_price_list_handler);
  g.get("/shop/dataPriceList", data_price_list_handler);
  // Money sources.
  g.post("/shop/transferMoney", transfer_money_handler);
  // Stock overview.
  g.get("/shop/warehouseData", warehouse_data_handler);
  // Marketing campaigns.
  g.post("/shop/addMarketingCamp", add_marketing_camp_handler);
  g.put("/shop/changeStatusMarketingCamp", change_status_marketing_camp_handler);
  g.del("/shop/removeMarketingCamp", remove_marketing_camp_handler);
  g.get("/shop/getMarketingCamp", get_marketing_camp_handler);
  // Ordering of the shop's lists.
  g.put("/shop/updatePositionOfLabels", update_position_of_labels_handler);
  g.put("/shop/updateOrderGroupContacts", update_order_group_contacts_handler);
  g.put("/shop/updateOrderProductCategories", update_order_product_categories_handler);
  // Settings screens: balances and bank account, employees, desks, avatar,
  // setting info and the classify lists.
  g.get("/shop/mapSourceMoney", get_map_source_money_handler);
  g.del("/shop/deleteBankInfo", delete_bank_info_handler);
  g.put("/shop/updateBankInfo", update_bank_info_handler);
  g.get("/shop/listEmployees", list_employees_handler);
  g.put("/shop/desks", update_desks_handler);
  g.put("/shop/avatar", update_shop_avatar_handler);
  // The same path is bound twice, to PUT here and to GET on the next entry; renaming it means
  // changing both, or reading and saving would part ways.
  g.put("/shop/settingInfo", update_setting_info_handler);
  g.get("/shop/settingInfo", get_setting_info_handler);
  // The three classify routes differ in both the path's last word and the method: POST creates,
  // PUT updates, DELETE deletes.
  g.post("/shop/classifies/create", create_shop_classify_handler);
  g.put("/shop/classifies/update", update_shop_classify_handler);
  g.del("/shop/classifies/delete", delete_shop_classify_handler);
  g.put("/shop/updateExtraClassifiesIncomeFee", update_extra_classifies_income_fee_handler);
  return g;
}

}  // namespace mirel
