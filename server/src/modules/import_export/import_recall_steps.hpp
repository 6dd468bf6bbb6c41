#pragma once
// The steps of the completion with recall: the recalled goods and their
// stock, the return document, the receipt with the recall folded in, and
// the return's link back to the order. Under the caller's lock and
// transaction; store errors pass on.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/import_export/import_recall_route.hpp"
#include "modules/import_export/import_status_change.hpp"
#include "store/db.hpp"

namespace mirel {

struct RecalledGoods {
  Json products;     // productId -> Products row, in first-recall order
  Json class_stock;  // class key -> {priceCost, noInventory, previousPriceCost} after the goods leave
};

// Looks up each recalled product (active, any shop: "NOT_EXIST_PRODUCT"),
// refuses a product of the order or of a class the order receives
// ("INVALID_DATA" naming it), and a class whose stock would fall below 0
// ("PRODUCT_OUT_OF_STOCK"). Writes nothing.
Result<RecalledGoods> collect_recalled_goods(DbConn& conn, const Json& recalls, const Json& order_products);

struct RecallReturnDraft {
  std::string return_id;
  Json header;
  Json lines;
};

// The return header and one line per recall, with the metaProducts summary.
RecallReturnDraft build_recall_return(const Session& session, const Json& order, const ImportRecallBody& body,
                                      const RecalledGoods& goods, const std::string& time, double recall_value);

struct RecallReceipt {
  const Json& recalls;
  double recall_value;
  const std::string& return_id;
  const Json& supplier;  // active supplier row or null
};

// The receipt (2 -> 1) with the recall value counted as paid and
// extraInfo {recalls, moneyFromRecall, returnImportId} added.
Result<ImportStatusChange> receive_import_order_with_recall(DbConn& conn, const Session& session, Json& order,
                                                            const ImportStatusRequest& request, const Json& products,
                                                            const Json& shop, const RecallReceipt& receipt);

// Adds referId (the order) and referName "Import_Order" to the return's
// extraInfo and stores it; gives the new extraInfo.
Result<Json> mark_return_of_import(DbConn& conn, const Json& stored_return, const std::string& order_id);

}  // namespace mirel
