/*
 * Checks and applies a change of one commission scheme to the products in a chosen scope, and
 * reads back a product's map. The body goes through two rule tables first; the update relies on
 * that and reads required members without testing them again. It then loads the product, the shop
 * and the scheme, builds one entry, and merges that entry into the map of each product selected.
 * The answer is built from the product loaded at the start.
 */
#include "modules/product/commission_maps.hpp"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/product/product_table.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::string_view kRoseTypes[] = {"$", "%"};
constexpr std::string_view kApplyScopes[] = {"all", "group", "single", "category"};

constexpr FieldRule kMapRosesBodyRules[] = {
    {.name = "productId", .kind = FieldKind::NonEmptyText, .required = true},
    {.name = "roseId", .kind = FieldKind::NonEmptyText, .required = true},
    {.name = "applyFor", .kind = FieldKind::TextOneOf, .required = true, .allowed_texts = kApplyScopes},
    {.name = "typeAmount", .kind = FieldKind::TextOneOf, .allowed_texts = kRoseTypes},
    {.name = "amount", .kind = FieldKind::NonNegativeNumber},
    {.name = "dataGroupContacts", .kind = FieldKind::ObjectList},
};

// Applied to each item of `dataGroupContacts`, since the body's own table asks no more of that
// list than that it holds objects.
constexpr FieldRule kGroupRoseRules[] = {
    {.name = "typeAmount", .kind = FieldKind::TextOneOf, .required = true, .allowed_texts = kRoseTypes},
    {.name = "amount", .kind = FieldKind::NonNegativeNumber, .required = true},
    {.name = "groupId", .kind = FieldKind::Number, .required = true},
};

// The text a group id is compared and stored by: a whole number its digits,
// a text itself, null "null".
std::string group_key(const Json* id) { return json_text_whole_as_integer(id); }

// Both sides are compared as text, so a group stored with id 3 matches a key that came from "3".
bool contact_group_exists(const Json& groups, const std::string& key) {
  for (const Json& group : groups)
    if (group_key(member_of(group, "id")) == key) return true;
  return false;
}

// The scheme entry of the shop's list with that id (compared byte for byte).
std::optional<Json> find_product_rose(const Json& roses, const std::string& rose_id) {
  // Returns a copy of the entry, so the caller may pass a temporary list, as update_map_roses
  // does.
  for (const Json& rose : roses)
    if (const Json* id = member_of(rose, "id"); id && id->is_string() && id->get_ref<const std::string&>() == rose_id)
      return rose;
  return std::nullopt;
}

Json rose_amount(const Json& type, const Json& amount) { return Json{{"typeAmount", type}, {"amount", amount}}; }

// The entry the body sets under the scheme id.
Result<Json> build_rose_entry(const Json& body, const Json& rose, const Json& shop) {
  // The scheme's own flag picks the shape of the entry, not the body: group amounts sent for a
  // scheme without groups are ignored, and a plain amount sent for a scheme with groups is not
  // enough.
  if (!truthy_field(rose, "enableGroupContact")) {
    const Json* amount = truthy_member_of(body, "amount");
    return rose_amount(clone_field_value(body, "typeAmount"), amount ? *amount : Json(0));
  }
  const Json* items = member_of(body, "dataGroupContacts");
  if (!items || !items->is_array()) return fail_invalid_data(kRoseNeedsGroupsMessage);
  Json groups = clone_json_array_field(shop, "groupContacts");
  // Added to a local copy, so the shop's stored list does not change. If the shop already lists
  // group 1 the duplicate does no harm, because the list is only searched for a match.
  groups.push_back(Json{{"id", "1"}, {"label", "Chưa phân nhóm"}});
  Json entry = Json::object();
  for (const Json& item : *items) {
    std::string key = group_key(member_of(item, "groupId"));
    // Reading `typeAmount` and `amount` by subscript on a const item needs both to exist, which
    // read_map_roses_body has made sure of.
    Json value =
        contact_group_exists(groups, key) ? rose_amount(item["typeAmount"], item["amount"]) : rose_amount("$", 0);
    append_json_member(entry, std::move(key), std::move(value));
  }
  return entry;
}

// The scope "all" adds no filter of its own, so the shop and active filters alone decide. For
// "group" and "category" the value comes from the stored product, not from the body.
std::vector<StoreFilter> scope_filters(const Session& session, const Json& body, const Json& product) {
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)};
  const std::string& scope = body["applyFor"].get_ref<const std::string&>();
  if (scope == "single") filters.push_back(StoreFilter::Eq("productId", body["productId"]));
  if (scope == "group") filters.push_back(StoreFilter::Eq("groupId", field_or_null(product, "groupId")));
  if (scope == "category") filters.push_back(StoreFilter::Eq("categoryId", field_or_null(product, "categoryId")));
  return filters;
}

}  // namespace

// On success the caller's body has been moved from, so only the returned value may be used
// afterwards.
Result<Json> read_map_roses_body(Json& body) {
  if (auto ok = check_fields(body, kMapRosesBodyRules); !ok) return fail(ok.error());
  if (const Json* items = member_of(body, "dataGroupContacts"))
    for (const Json& item : *items)
      if (auto ok = check_fields(item, kGroupRoseRules); !ok) return fail(ok.error());
  return std::move(body);
}

// The product, the shop, the scheme and the entry are settled before the first update, so a
// refusal comes while no product has been written.
Result<Json> update_map_roses(DbConn& conn, const Session& session, const Json& body) {
  const std::string& product_id = body["productId"].get_ref<const std::string&>();
  auto product = get_product_or_not_exist(conn, session.shopId, product_id);
  if (!product) return fail(product.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId, std::vector<FieldName>{"productRoses", "groupContacts"});
  if (!shop) return fail(shop.error());
  const std::string& rose_id = body["roseId"].get_ref<const std::string&>();
  auto rose = find_product_rose(clone_json_array_field(*shop, "productRoses"), rose_id);
  if (!rose) return fail_invalid_data(kMissingRoseMessage);
  auto entry = build_rose_entry(body, *rose, *shop);
  if (!entry) return fail(entry.error());

  auto rows = select_products_with_columns(conn, scope_filters(session, body, *product),
                                           std::vector<FieldName>{"productId", "mapRoses"}, {});
  if (!rows) return fail(rows.error());
  // Each product has its own map with other schemes in it, so the entry is merged row by row; one
  // shared update would overwrite those other entries.
  for (const Json& row : *rows) {
    Json map = object_field_or_empty(row, "mapRoses");
    append_json_member(map, rose_id, *entry);
    if (auto n = update_product_by_id(conn, text_member(row, "productId"), Json{{"mapRoses", std::move(map)}}); !n)
      return fail(n.error());
  }
  // The product was loaded before the writes, so the same entry is merged into its old map here
  // instead of reading it again.
  Json answer = object_field_or_empty(*product, "mapRoses");
  append_json_member(answer, rose_id, std::move(*entry));
  return Json{{"mapRoses", std::move(answer)}};
}

Result<Json> serve_map_roses(DbConn& conn, const Session&, const QueryParams& query) {
  const std::string* product_id = query.get("productId");
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {StoreFilter::Eq("productId", product_id ? *product_id : std::string()),
                                                 StoreFilter::Eq("active", true)},
                                     .columns = std::vector<FieldName>{"mapRoses"}});
  if (!rows) return fail(rows.error());
  // A null answer covers both no matching product and a stored null; the two are not told apart.
  Json value = rows->empty() ? Json() : clone_field_value(rows->front(), "mapRoses");
  return Json{{"mapRoses", std::move(value)}};
}

}  // namespace mirel
