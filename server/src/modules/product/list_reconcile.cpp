/*
 * Checks the body of a reconcile call and answers it from the grouped list query, either with
 * ordered ids and totals or with full rows. Each reader tests its own field first and then hands
 * the same body to the shared list request reader. Both answers start the query at offset 0 and
 * differ in its columns and options.
 */
#include "modules/product/list_reconcile.hpp"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/product/combo_stock.hpp"
#include "modules/product/grouped_list.hpp"
#include "text/json_fields.hpp"

namespace mirel {
namespace {

constexpr FieldRule kLoadedCountRules[] = {{"loadedCount", FieldKind::JsonNumber, true, false}};
constexpr FieldRule kIdentitiesRules[] = {
    {.name = "identities", .kind = FieldKind::TextList, .required = true, .max_count = kMaxReconcileIdentities}};

bool is_grouped_view(const ProductListRequest& request) { return truthy_field(request.filter, "viewGroup"); }

}  // namespace

Result<ReconcileListInput> read_reconcile_list_input(Json& body) {
  if (auto ok = check_fields(body, kLoadedCountRules); !ok) return fail_code("validate");
  const double count = body["loadedCount"].get<double>();
  // The range is tested before the cast below, since casting a double outside the 64-bit range is
  // undefined. 2.5 fails because its truncation is 2, and NaN fails because it equals nothing.
  if (count < 0 || count > static_cast<double>(kMaxReconcileLoadedCount) || std::trunc(count) != count)
    return fail_code("validate");
  auto request = read_reconcile_list_request(body);
  if (!request) return fail(request.error());
  return ReconcileListInput{static_cast<std::int64_t>(count), std::move(*request)};
}

Result<ReconcileItemsInput> read_reconcile_items_input(Json& body) {
  // The emptiness test runs only once the rules have passed, so `identities` is known to be a list
  // there.
  if (auto ok = check_fields(body, kIdentitiesRules); !ok || body["identities"].empty()) return fail_code("validate");
  ReconcileItemsInput input;
  std::unordered_set<std::string> seen;
  // insert reports true just for a first sighting, so [b, a, b] becomes [b, a].
  for (const Json& item : body["identities"])
    if (seen.insert(item.get<std::string>()).second) input.identities.push_back(item.get<std::string>());
  auto request = read_reconcile_list_request(body);
  if (!request) return fail(request.error());
  input.request = std::move(*request);
  return input;
}

Result<Json> serve_reconcile_product_list(DbConn& conn, const Session& session, const ReconcileListInput& input) {
  auto list = query_grouped_product_list(
      conn, session.shopId, input.request, 0, {"productId", "groupId"},
      GroupedListOptions{.limit = ListBound::of(input.loaded_count), .offset = ListBound::of(0), .ids_only = true});
  if (!list) return fail(list.error());
  // One flag picks both the id field and the matching total, so the two cannot describe different
  // views.
  const bool grouped = is_grouped_view(input.request);
  const std::string_view key = grouped ? "groupId" : "productId";
  Json identities = Json::array();
  for (const Json& row : list->rows) identities.push_back(field_or_null(row, key));
  // Copied before the totals are moved into the answer below; a later read could find them
  // emptied.
  Json matched = grouped ? list->total_groups : list->total_individuals;
  Json out = Json::object();
  out["orderedIdentities"] = std::move(identities);
  out["totalGroups"] = std::move(list->total_groups);
  out["totalIndividuals"] = std::move(list->total_individuals);
  out["totalMatched"] = std::move(matched);
  return out;
}

Result<Json> serve_reconcile_product_items(DbConn& conn, const Session& session, const ReconcileItemsInput& input) {
  // No limit is set because the identities already restrict the entries, and the totals are
  // skipped as the answer carries none.
  auto list = query_grouped_product_list(conn, session.shopId, input.request, 0, grouped_list_columns(),
                                         GroupedListOptions{.limit = ListBound::none(),
                                                            .offset = ListBound::of(0),
                                                            .restrict_ids = input.identities,
                                                            .skip_totals = true});
  if (!list) return fail(list.error());
  // Fills the stock in place, so it must run before the rows are moved into the answer.
  if (auto filled = fill_composite_product_stock(conn, session.shopId, list->rows); !filled) return fail(filled.error());
  Json out = Json::object();
  out["products"] = Json(std::move(list->rows));
  return out;
}

}  // namespace mirel
