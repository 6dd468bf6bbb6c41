// The listener table of all modules: the bus (modules/mod/event_bus.hpp)
// declares it and walks it; it stands here because only the top floor may
// know every module.
#include "modules/accounting/listener.hpp"
#include "modules/contact/listener.hpp"
#include "modules/import_export/listener.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/listener.hpp"
#include "modules/product/listener.hpp"
#include "modules/sell_order/listener.hpp"
#include "modules/shop_settings/listener.hpp"
#include "modules/warehouse/listener.hpp"

namespace mirel {

namespace {

// The modules not built yet have no listener of their own.
Status ignore_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }

}  // namespace

constinit const std::array<EventListener, 10> LISTENERS = {{
    {"product", on_product_event},
    {"warehouse", on_warehouse_event},
    {"money", on_money_event},
    {"sell_order", on_sell_order_event},
    {"rent_order", ignore_event},
    {"import_export", on_import_export_event},
    {"shop_settings", on_shop_settings_event},
    {"contact", on_contact_event},
    {"report", ignore_event},
    {"accounting", on_accounting_event},
}};

}  // namespace mirel
