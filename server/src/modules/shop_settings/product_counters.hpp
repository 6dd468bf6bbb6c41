#pragma once
// The counters the product catalogue's events move (see counters.hpp): the
// product rows by inventory and stock state, the unit count, stock quantity
// and value, promotions, rows without a cost price, rows on the web, and the
// stored category list. Each takes the event's payload.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// kCreateGroupProduct: the new rows of listProducts (INVALID_DATA when it
// is missing or empty), then the category list.
Status count_new_product_group(DbConn& conn, const Json& payload);
// kUpdateGroupProduct: the rows a group update added and the changes of
// the rows it updated; the category list first, then ten counters.
Status count_group_product_update(DbConn& conn, const Json& payload);
// kDeleteGroupProduct, kRemoveClassifyProduct, kRemoveUnitProduct:
// every row count goes down; the stock quantity and value move for a group
// or a classify, not for a unit (its stock stays with the base unit).
Status count_deleted_product_group(DbConn& conn, const Json& payload);
Status count_removed_classify(DbConn& conn, const Json& payload);
Status count_removed_unit(DbConn& conn, const Json& payload);
// kEnableInventoryProduct and kDisableInventoryProduct.
Status count_inventory_switched_on(DbConn& conn, const Json& payload);
Status count_inventory_switched_off(DbConn& conn, const Json& payload);

}  // namespace mirel
