#pragma once
// The writing half of an import order update: the stored order is replaced
// by the checked request under the same orderId and code.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// What the update handler has checked and loaded.
struct ImportOrderRewrite {
  const Json& stored;        // the order as load_import_order_detail gave it
  const Json& body;          // the checked body (canonical time, metaInfo, productIds, extraInfo settled)
  const Json& lines;         // the new lines, each with status 2
  const Json& supplier;      // the Contacts row of the body's contactId
  const Json& shop;          // the Shops row
  const Json& old_products;  // productId -> Products row of the stored lines
  const Json& new_products;  // productId -> Products row of the new lines
  const Json& refund;        // the body's refundData (null when none)
};

struct RewrittenImportOrder {
  Json order;    // the new row read back, with `ImportLines` (the request's lines with `Product`) and `Contact`
  Json payload;  // of kUpdateImportOrder
};

// Deletes the stored lines and row, lowers the stored payments to the new
// total when it is below the stored netAmount (walking them in their stored
// order; each keeps its first originAmount), and inserts the new lines and
// row. The row keeps orderId, warehouseCode, createdAt, kindOfOrder,
// returnLevel, parentId, labelIds, typeOfMoneyId(s), the other trackingTime
// entries and metaInfo keys; moneyPay falls to the new netAmount when that
// is smaller. Checks nothing; runs in the caller's transaction, whose
// rollback undoes it after a store error.
Result<RewrittenImportOrder> rewrite_import_order(DbConn& conn, const Session& session,
                                                  const ImportOrderRewrite& input);

}  // namespace mirel
