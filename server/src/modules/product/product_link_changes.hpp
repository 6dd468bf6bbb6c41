#pragma once
// Setting and clearing the links between two of a shop's products: the
// contain link (`containId`, `containQuantity`: the product holds a
// quantity of another) and the sell-and-recall link (`recallId`). Only the
// linking product's row is written; no event is raised.
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The two products of a link, and for a contain link its quantity when the
// body carries one.
struct ProductLinkRequest {
  std::string linking_id;
  std::string linked_id;
  std::optional<Json> contain_quantity;
};

// PUT /product/linkContain: `originalProductId` and `containProductId`
// non-empty texts, `containQuantity` absent or a JSON number above 0; else
// "validate".
Result<ProductLinkRequest> read_link_contain_request(Json& body);
// PUT /product/linkSellRecall: `sellProductId` and `recallProductId`
// non-empty texts; else "validate".
Result<ProductLinkRequest> read_link_sell_recall_request(Json& body);
// PUT /product/removeLinkContain: `originalProductId` a non-empty text;
// else "validate".
Result<std::string> read_remove_link_contain_request(Json& body);

// Under the caller's lock and transaction. Looks both products up first, then
// refuses in this order: INVALID_DATA when the two ids are the same text,
// NOT_EXIST_PRODUCT when either is no active product of the shop. Sets
// `containId` (and `containQuantity` when given) on the containing row and,
// the first time the contained product is named, stores an inactive copy of
// its row under derive_stable_uuid(shop id, its id), never refreshed later.
// Gives {}.
Result<Json> link_contain(DbConn& conn, const Session& session, const ProductLinkRequest& request);
// The same refusals with the sell-and-recall message; sets `recallId` of
// the sold product. No copy. Gives {}.
Result<Json> link_sell_recall(DbConn& conn, const Session& session, const ProductLinkRequest& request);
// Clears `containId` of the shop's row with that id, active or not; an id
// that names none changes nothing and is no refusal. `containQuantity` and
// the inactive copy stay. Gives {}.
Result<Json> remove_contain_link(DbConn& conn, const Session& session, const std::string& original_product_id);

}  // namespace mirel
