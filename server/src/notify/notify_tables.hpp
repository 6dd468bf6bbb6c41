#pragma once
// The notifications' own tables: "LocalNotifies" (the rows the notification
// lists read, notify_lists) and "LocalInventoryWarnings" (the stock
// warnings queued by a trigger on Products whenever a live, stocked base
// unit's stock falls to its warning level or below, whoever writes it;
// refresh_notifications turns them into notifications).
#include <string_view>

#include "base/api_error.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// Creates the tables when missing and (re)creates the trigger; run by the
// schema sync after the model tables exist.
Status sync_notify_tables(DbConn& conn);

inline constexpr std::string_view kNotifyObjects[] = {"LocalNotifies", "LocalNotifies_createdAt",
                                                      "LocalInventoryWarnings", "offline_warning_inventory"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kNotifyTables{"notification tables", DerivedStage::AfterTables, sync_notify_tables,
                                                kNotifyObjects, kNotifyObjects};

}  // namespace mirel
