/*
 * Validates link requests between two products and writes the link on the linking product's row.
 * The read functions turn a body into ids, and the link functions then pass them through one
 * shared check of both products before any write. A contain link also stores an inactive copy of
 * the contained product, made from the row that check loaded. Clearing a link skips the check and
 * relies on the filters of its update. Several writes can precede an error, so they belong in one
 * transaction of the caller.
 */
#include "modules/product/product_link_changes.hpp"

#include <utility>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

constexpr FieldRule kLinkContainRules[] = {{"originalProductId", FieldKind::NonEmptyText, true, false},
                                           {"containProductId", FieldKind::NonEmptyText, true, false},
                                           {"containQuantity", FieldKind::JsonNumber, false, false}};
constexpr FieldRule kLinkSellRecallRules[] = {{"sellProductId", FieldKind::NonEmptyText, true, false},
                                              {"recallProductId", FieldKind::NonEmptyText, true, false}};
constexpr FieldRule kRemoveLinkContainRules[] = {{"originalProductId", FieldKind::NonEmptyText, true, false}};

constexpr const char* kSameContainMessage = "Sản phẩm gốc và sản phẩm chứa không được trùng nhau";
constexpr const char* kSameRecallMessage = "Sản phẩm bán và sản phẩm thu hồi không được trùng nhau";

// Both products of a link, looked up before any refusal (so a store error
// comes first); then the same-id and existence refusals. Gives the linked
// product's row, with the columns asked for it.
Result<Json> linked_product_of(DbConn& conn, const Session& session, const ProductLinkRequest& request,
                               std::optional<std::vector<FieldName>> linked_columns, const char* same_message) {
  // Only the existence of the linking product matters here, so one column is enough.
  auto linking = find_active_product_with_columns(conn, session.shopId, request.linking_id,
                                                  std::vector<FieldName>{"productId"});
  if (!linking) return fail(linking.error());
  auto linked = find_active_product_with_columns(conn, session.shopId, request.linked_id, std::move(linked_columns));
  if (!linked) return fail(linked.error());
  // Compared before the existence test, so an unknown id sent twice gives the same-id message and
  // not NOT_EXIST_PRODUCT.
  if (request.linking_id == request.linked_id) return fail_invalid_data(same_message);
  if (!*linking || !*linked) return fail_code("NOT_EXIST_PRODUCT");
  return std::move(**linked);
}

// The inactive copy of a contained product, stored once per shop and product.
Status keep_contained_copy(DbConn& conn, const Session& session, Json contained) {
  // The copy's id is derived from the shop and the product id, so a second link to the same
  // product arrives at the same key and finds the first copy. This must run before productId is
  // overwritten below.
  const std::string copy_id = derive_stable_uuid(session.shopId, text_member(contained, "productId"));
  auto existing = select_row_by_pk(conn, kProductsTable, copy_id);
  if (!existing) return fail(existing.error());
  // An existing copy is left as it is, even when the product has changed since.
  if (*existing) return {};
  contained["productId"] = copy_id;
  contained["active"] = false;
  // The copy must not carry the source row's update time.
  contained.erase("updatedAt");
  return insert_row_only(conn, kProductsTable, contained);
}

}  // namespace

Result<ProductLinkRequest> read_link_contain_request(Json& body) {
  if (auto ok = check_fields(body, kLinkContainRules); !ok) return fail(ok.error());
  ProductLinkRequest request{text_member(body, "originalProductId"), text_member(body, "containProductId"), {}};
  // check_fields has already refused a quantity that is not a number, so get<double> can read it.
  // The negated test refuses 0, negatives and NaN, while 0.5 passes.
  if (const Json* quantity = member_of(body, "containQuantity")) {
    if (!(quantity->get<double>() > 0)) return fail_validate();
    request.contain_quantity = *quantity;
  }
  return request;
}

Result<ProductLinkRequest> read_link_sell_recall_request(Json& body) {
  if (auto ok = check_fields(body, kLinkSellRecallRules); !ok) return fail(ok.error());
  return ProductLinkRequest{text_member(body, "sellProductId"), text_member(body, "recallProductId"), {}};
}

Result<std::string> read_remove_link_contain_request(Json& body) {
  if (auto ok = check_fields(body, kRemoveLinkContainRules); !ok) return fail(ok.error());
  return text_member(body, "originalProductId");
}

Result<Json> link_contain(DbConn& conn, const Session& session, const ProductLinkRequest& request) {
  // No column list is given, because the loaded row becomes the content of the stored copy.
  auto contained = linked_product_of(conn, session, request, std::nullopt, kSameContainMessage);
  if (!contained) return fail(contained.error());
  Json changes = {{"containId", request.linked_id}};
  // Without a quantity in the request, the key is left out of the changes and a containQuantity
  // stored earlier stays.
  if (request.contain_quantity) changes["containQuantity"] = *request.contain_quantity;
  // This update is given no shop id; the lookup above has already tied linking_id to the session's
  // shop.
  if (auto changed = update_product_by_id(conn, request.linking_id, changes); !changed) return fail(changed.error());
  if (auto ok = keep_contained_copy(conn, session, std::move(*contained)); !ok) return fail(ok.error());
  return Json::object();
}

Result<Json> link_sell_recall(DbConn& conn, const Session& session, const ProductLinkRequest& request) {
  auto recalled =
      linked_product_of(conn, session, request, std::vector<FieldName>{"productId"}, kSameRecallMessage);
  if (!recalled) return fail(recalled.error());
  auto changed = update_product_by_id(conn, request.linking_id, Json{{"recallId", request.linked_id}});
  if (!changed) return fail(changed.error());
  return Json::object();
}

Result<Json> remove_contain_link(DbConn& conn, const Session& session, const std::string& original_product_id) {
  // No lookup comes first, so the shopId filter is what keeps the change within the session's
  // shop. The number of changed rows is not examined.
  auto changed = update_rows(conn, kProductsTable, Json{{"containId", nullptr}},
                             {StoreFilter::Eq("shopId", session.shopId),
                              StoreFilter::Eq("productId", original_product_id)});
  if (!changed) return fail(changed.error());
  return Json::object();
}

}  // namespace mirel
