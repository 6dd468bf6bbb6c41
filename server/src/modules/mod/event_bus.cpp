#include "modules/mod/event_bus.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "modules/accounting/listener.hpp"
#include "modules/contact/listener.hpp"
#include "modules/import_export/listener.hpp"
#include "modules/money/listener.hpp"
#include "modules/product/listener.hpp"
#include "modules/sell_order/listener.hpp"
#include "modules/shop_settings/listener.hpp"
#include "modules/warehouse/listener.hpp"
#include "base/log_line.hpp"

namespace mirel {

namespace {

// The modules not built yet have no listener of their own.
Status ignore_event(DbConn&, const Session&, std::string_view, const Json&) { return {}; }


}  // namespace

const std::array<EventListener, 10> LISTENERS = {{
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

void emit_event_with(std::span<const EventListener> listeners, DbConn& conn, const Session& session,
                     std::string_view event, const Json& payload) {
  for (const EventListener& listener : listeners) {
    if (auto opened = conn.exec("SAVEPOINT ev"); !opened) {
      // The listener cannot run without its savepoint; say so rather than
      // losing its work without a trace.
      write_log_line(stderr, fmt::format("Listener {} không mở được savepoint ở sự kiện {}: {}", listener.module, event,
                                    opened.error().text()));
      continue;
    }
    auto result = listener.run(conn, session, event, payload);
    if (result) {
      (void)conn.exec("RELEASE ev");
      continue;
    }
    write_log_line(stderr, fmt::format("Listener {} lỗi ở sự kiện {}: {}", listener.module, event, result.error().text()));
    (void)conn.exec("ROLLBACK TO ev; RELEASE ev");
  }
}

void emit_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  emit_event_with(LISTENERS, conn, session, event, payload);
}

void emit_event(DbConn& conn, const Session& session, const ModuleEvent& event) {
  emit_event_with(LISTENERS, conn, session, event.name, event.payload);
}

}  // namespace mirel
