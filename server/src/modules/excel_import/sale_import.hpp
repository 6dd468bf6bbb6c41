#pragma once
// The import of past sales: POST /tool/sellOrder/uploadImport reads the
// workbook, then writes each order that is new (its id derived from its
// content, so a repeated upload skips what it wrote before) as a completed
// sale, one transaction per order under one hold of the database lock, and
// stores the job's outcome once for the status route.
#include <cstddef>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/request.hpp"
#include "modules/excel_import/sale_sheet.hpp"
#include "store/app_state.hpp"

namespace mirel {

struct SellOrderImportState {
  std::vector<Json> skipped;  // {"order": "Đơn #n", "reason"}
  std::vector<Json> errors;
  std::size_t total = 0;
  std::size_t created = 0;
  std::size_t processed = 0;
};

// The compact JSON fingerprint of an order (customerPhone, customerName when
// present, time, lines of sku/priceReal/quantity/note when present, shopId;
// numbers as number_text_exact, only the minimal escapes).
std::string make_imported_order_fingerprint(const ImportedSellOrder& order, std::string_view shop_id);
// The order's id: SHA-1 of the fingerprint, its first 16 bytes as a
// version-5 UUID text.
std::string make_imported_order_id(const ImportedSellOrder& order, std::string_view shop_id);

Json make_sell_order_import_progress(const SellOrderImportState& state);

// The run on a connection whose database lock the caller holds for the whole
// run (no transaction open): the shop's active contacts read once, then per
// order a lookup of its id and, for a new one, its own transaction. Fails
// with the text of a database error that stops the run (what was committed
// stays).
std::expected<void, std::string> import_sell_orders(DbConn& conn, const Session& session,
                                                    const std::vector<ImportedSellOrder>& orders,
                                                    SellOrderImportState& job);

// POST /tool/sellOrder/uploadImport.
Response upload_sell_order_import(const AppStatePtr& state, Request& req);

}  // namespace mirel
