#include "lib/module_routes.hpp"

#include "modules/accounting/mod.hpp"
#include "modules/contact/mod.hpp"
#include "modules/excel_import/mod.hpp"
#include "modules/excel_export/mod.hpp"
#include "modules/import_export/mod.hpp"
#include "modules/money/mod.hpp"
#include "modules/product/mod.hpp"
#include "modules/report/mod.hpp"
#include "modules/rent_order/mod.hpp"
#include "modules/sell_order/mod.hpp"
#include "modules/shop_settings/mod.hpp"
#include "modules/warehouse/mod.hpp"

namespace mirel {

RouteGroup module_routes() {
  RouteGroup routes;
  // Module groups are merged here in order: product, warehouse, contact,
  // sell_order, import_export, money, shop_settings, report, rent_order,
  // excel_export, excel_import, accounting. Only built modules register.
  routes.merge(product_routes());
  routes.merge(contact_routes());
  routes.merge(sell_order_routes());
  routes.merge(import_export_routes());
  routes.merge(money_routes());
  routes.merge(shop_settings_routes());
  routes.merge(report_routes());
  routes.merge(rent_order_routes());
  routes.merge(warehouse_routes());
  routes.merge(excel_import_routes());
  routes.merge(excel_export_routes());
  routes.merge(accounting_routes());
  return routes;
}

}  // namespace mirel
