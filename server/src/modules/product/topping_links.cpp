#include "modules/product/topping_links.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

const FieldRule kToppingLinksRules[] = {{"productId", FieldKind::NonEmptyText, true, false}};

// The pair of a dataLinks entry or a product row: groupId's text directly
// followed by unitId's (no separator), "null" for a missing or null value.
std::string topping_link_key(const Json& value) {
  return json_text_whole_as_integer(member_of(value, "groupId")) +
         json_text_whole_as_integer(member_of(value, "unitId"));
}

std::vector<FieldName> topping_link_columns() { return {"productId", "groupId", "unitId", "toppingIds"}; }

Status write_topping_ids(DbConn& conn, const Json& row, std::vector<std::string> topping_ids) {
  Json changes = Json::object();
  changes["toppingIds"] = Json(std::move(topping_ids));
  auto written = update_product_by_id(conn, text_member(row, "productId"), changes);
  if (!written) return fail(written.error());
  return {};
}

}  // namespace

Result<ToppingLinksRequest> read_topping_links_request(Json& body) {
  if (auto ok = check_fields(body, kToppingLinksRules); !ok) return fail(ok.error());
  ToppingLinksRequest request{text_member(body, "productId"), {}};
  const Json* links = member_of(body, "dataLinks");
  if (links && links->is_array()) {
    if (links->size() > kMaxToppingLinks) return fail_validate();
    request.links = links->get<std::vector<Json>>();
  }
  return request;
}

// The set is compared row by row, not pair by pair: a pair where one
// classify row already holds the topping still gives it to its other rows,
// and a row that holds it twice on a dropped pair loses both copies, so no
// variant keeps or misses the topping after a success.
Result<Json> link_products_to_topping(DbConn& conn, const Session& session, const ToppingLinksRequest& request) {
  const std::string& topping = request.topping_id;
  std::unordered_set<std::string> wanted;
  std::vector<std::string> groups;
  for (const Json& link : request.links) {
    if (!wanted.insert(topping_link_key(link)).second) continue;
    std::string group = json_text_whole_as_integer(member_of(link, "groupId"));
    if (std::ranges::find(groups, group) == groups.end()) groups.push_back(std::move(group));
  }

  auto holders = select_products_using_toppings(conn, session.shopId, {topping}, topping_link_columns());
  if (!holders) return fail(holders.error());
  auto group_rows = select_products_of_groups(conn, session.shopId, groups, topping_link_columns());
  if (!group_rows) return fail(group_rows.error());

  for (const Json& row : *group_rows) {
    if (!wanted.contains(topping_link_key(row))) continue;
    std::vector<std::string> ids = strings_from_json_array(member_of(row, "toppingIds"));
    if (std::ranges::find(ids, topping) != ids.end()) continue;
    ids.push_back(topping);
    if (auto written = write_topping_ids(conn, row, std::move(ids)); !written) return fail(written.error());
  }
  for (const Json& row : *holders) {
    if (wanted.contains(topping_link_key(row))) continue;
    std::vector<std::string> ids = strings_from_json_array(member_of(row, "toppingIds"));
    if (std::erase(ids, topping) == 0) continue;
    if (auto written = write_topping_ids(conn, row, std::move(ids)); !written) return fail(written.error());
  }
  return Json::object();
}

}  // namespace mirel
