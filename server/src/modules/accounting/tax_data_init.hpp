#pragma once
// The one-time tax-data build of a shop whose tax data was never built:
// every qualifying sale, repair, rental, return, import and export from the
// cut-over instant on gets its line breakdowns and tax lines, as the
// accounting listener would have written them, and the shop's taxDataStatus
// becomes "completed". Public to shop_settings (PUT /settingShop/taxDataStatus/init).
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The first instant of 1 January 2026 at UTC+7: documents from it on are
// built.
inline constexpr std::string_view kTaxDataCutOver = "2025-12-31T17:00:00.000Z";

// Builds the shop's tax data: taxDataStatus "processing" (which opens the
// gate of the writers), every product without a pTaxId given its own id, the
// productType of lines of non-plain products corrected (a rental's lines
// stay plain, as rentals store them), the documents
// booked (returns only while live, status 7; a line's breakdown rows written
// only when it has none, so a line keeps the make-up it was booked with),
// then "completed". Runs under the caller's lock and inside its
// transaction, which it never ends; on any error the caller must roll the
// whole transaction back, so that the status stays as it was and a later
// call builds again.
Status init_shop_tax_data(DbConn& conn, std::string_view shop_id);

// PUT /settingShop/taxDataStatus/init: {"taxDataStatus": "processing" or
// "completed" as stored (nothing done), or "completed" after a build}; the
// build's or the read's error otherwise. Under the route's lock and
// transaction.
Result<Json> run_tax_data_init(DbConn& conn, const Session& session);

}  // namespace mirel
