/*
 * Lists products together with the products they are linked to, and clears the sell-and-recall
 * link. Both lists work in the same steps: read the rows whose link column is set, load the linked
 * products in one query, then join the two in memory through an index of ids. The contain list
 * returns the linking rows, whereas the recall list returns the linked ones with their sellers
 * attached.
 */
#include "modules/product/product_links.hpp"

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/product_list_query.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

const FieldRule kSellProductIdRules[] = {{"sellProductId", FieldKind::NonEmptyText, true, false}};

// The shop's active products whose `link` column is set, with the columns.
Result<std::vector<Json>> linked_products(DbConn& conn, const Session& session, FieldName link,
                                          std::vector<FieldName> columns) {
  StoreQuery read;
  read.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                  StoreFilter::IsNotNull(link)};
  // The list must include the link column itself if the caller reads the target id from the rows
  // afterwards.
  read.columns = std::move(columns);
  return select_rows(conn, kProductsTable, std::move(read));
}

// The text of each row's `link`, in row order, repeats kept.
std::vector<std::string> link_targets(const std::vector<Json>& rows, std::string_view link) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const Json& row : rows) ids.push_back(text_member(row, link));
  return ids;
}

// Each productId of the rows to the place of its first row.
std::unordered_map<std::string, std::size_t> first_place_by_id(const std::vector<Json>& rows) {
  std::unordered_map<std::string, std::size_t> places;
  // try_emplace keeps the first place when an id repeats. The places are indexes, so the vector
  // must not be reordered or shortened while the map is in use.
  for (std::size_t i = 0; i < rows.size(); ++i) places.try_emplace(text_member(rows[i], "productId"), i);
  return places;
}

}  // namespace

Result<Json> serve_contain_list(DbConn& conn, const Session& session) {
  std::vector<FieldName> columns = product_detail_columns();
  columns.push_back("containId");
  columns.push_back("containQuantity");
  // The columns are copied here because the next call still needs them and takes them by move.
  auto rows = linked_products(conn, session, "containId", columns);
  if (!rows) return fail(rows.error());
  auto targets =
      load_active_products_with_columns(conn, session.shopId, link_targets(*rows, "containId"), std::move(columns));
  if (!targets) return fail(targets.error());
  const auto places = first_place_by_id(*targets);
  for (Json& row : *rows) {
    auto found = places.find(text_member(row, "containId"));
    // The target is copied, not moved, since several rows may contain the same product. A row
    // whose target was not loaded stays in the list without containProduct.
    if (found != places.end()) append_json_member(row, "containProduct", (*targets)[found->second]);
  }
  return Json{{"products", Json(std::move(*rows))}};
}

Result<Json> serve_recall_list(DbConn& conn, const Session& session) {
  auto sold = linked_products(conn, session, "recallId", product_detail_columns());
  if (!sold) return fail(sold.error());
  auto recalled = load_active_products_with_columns(conn, session.shopId, link_targets(*sold, "recallId"),
                                                    product_detail_columns());
  if (!recalled) return fail(recalled.error());
  const auto places = first_place_by_id(*recalled);
  for (const Json& parent : *sold) {
    auto found = places.find(text_member(parent, "recallId"));
    // A sold product whose recalled product was not loaded appears nowhere in the answer.
    if (found == places.end()) continue;
    Json& product = (*recalled)[found->second];
    append_json_member(product, "parentProduct", parent);
    // Searched only after parentProduct is added, because adding a member can invalidate iterators
    // into the object. If A and B both recall X, the first pass creates listParents as [A] and the
    // second extends it to [A, B].
    auto parents = product.find("listParents");
    if (parents != product.end() && parents->is_array())
      parents->push_back(parent);
    else
      append_json_member(product, "listParents", Json::array({parent}));
  }
  return Json{{"products", Json(std::move(*recalled))}};
}

Result<std::vector<std::string>> read_recall_ids(const QueryParams& query) {
  std::vector<std::string> ids;
  // Accepts the plain key and the bracketed forms: recallIds=a&recallIds[5]=b gives [a, b]. The
  // order is that of the query, the index in brackets is ignored, and a key such as recallIdsX
  // does not match.
  for (const auto& [key, value] : query.all)
    if (key == "recallIds" || key.starts_with("recallIds[")) ids.push_back(value);
  if (ids.empty()) return fail_validate();
  return ids;
}

Result<Json> serve_recall_info(DbConn& conn, const Session& session, const std::vector<std::string>& ids) {
  auto rows = load_active_products_with_columns(
      conn, session.shopId, ids,
      std::vector<FieldName>{"productId", "productName", "skuCode", "unit", "unitBase", "ratioToBaseUnit", "properties",
                             "variantImages", "images"});
  if (!rows) return fail(rows.error());
  return Json{{"products", Json(std::move(*rows))}};
}

Result<std::string> read_sell_product_id(Json& body) {
  if (auto ok = check_fields(body, kSellProductIdRules); !ok) return fail(ok.error());
  return text_member(body, "sellProductId");
}

Result<Json> remove_sell_recall_link(DbConn& conn, const Session& session, const std::string& sell_product_id) {
  // There is no filter on active, so the link of an inactive product is cleared too. An id that
  // matches no row still gives the empty object.
  auto changed =
      update_rows(conn, kProductsTable, Json{{"recallId", nullptr}},
                  {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("productId", sell_product_id)});
  if (!changed) return fail(changed.error());
  return Json::object();
}

}  // namespace mirel
