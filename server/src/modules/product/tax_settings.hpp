#pragma once
// How a product counts in the tax books (PUT /product/updateTaxInfo): its
// tax-goods flag and VAT and personal-income-tax rates, and its opening
// stock for one tax period in TaxOpenInventories. Tax settings belong to a
// variant's base unit only.
#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The body checked before the lock: an object whose `productId` is a
// non-empty text, else "validate". The opening amounts are evened out: when
// `openValue` is present and reads as zero (0, false, "0", an object or a
// text that is no number; never null, a list or "nan"), or else
// `openQuantity` is present and does, both become 0. Gives the body.
Result<Json> read_tax_info_update(Json& body);

// Under the caller's lock and transaction, refusing before any write:
// NOT_EXIST_PRODUCT (no active product of the shop; the shop's own id names
// the built-in repair-service product), INVALID_DATA for a unit above the
// base unit (ratioToBaseUnit above 1), CONTAIN_PRODUCT_NOT_ALLOW_OPEN_VALUE
// for a containing product with `openType` 1. Then writes the body's
// isTaxGoods, vatRate and tncnRate (those present) on the product row
// alone when its `units` list has one entry or its variant id is no text,
// else on every row of the shop's variant; upserts the period's opening row
// (shop, product, `taxTimeKey`) when `isTaxGoods` and `openType` are both
// truthy, else deletes it; and marks the shop's tax inventory as changed.
// Gives {}.
Result<Json> update_product_tax_info(DbConn& conn, const Session& session, const Json& body);

}  // namespace mirel
