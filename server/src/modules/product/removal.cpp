#include "modules/product/removal.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/events/product.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/guards.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {


// The shop's product count and categories after `removed` rows of a group
// filed under `old_categories` were retired.
struct ShopCounts {
  double no_unit_product = 0;
  Json product_categories;
};
Result<ShopCounts> counts_after_removal(DbConn& conn, const Session& session, const Json* old_categories,
                                        std::size_t removed) {
  auto shop = read_shop_product_counts(conn, session.shopId);
  if (!shop) return fail(shop.error());
  ShopCounts counts;
  counts.no_unit_product = number_field(*shop, "noUnitProduct");
  counts.product_categories =
      adjust_category_counts(old_categories, Json::array(), *shop, static_cast<double>(removed), 0);
  return counts;
}

std::vector<Json> rows_where(const std::vector<Json>& rows, const RowSelection& selected) {
  std::vector<Json> out;
  for (const Json& row : rows)
    if (selected(row)) out.push_back(row);
  return out;
}

std::vector<std::string> product_ids_where(const std::vector<Json>& rows, const RowSelection& selected) {
  std::vector<std::string> ids;
  for (const Json& row : rows)
    if (selected(row)) ids.push_back(text_member(row, "productId"));
  return ids;
}

// The entries of a list whose `key` (read as a number) is not `value`.
Json entries_without(const Json& list, std::string_view key, double value) {
  Json out = Json::array();
  for (const Json& entry : list)
    if (number_field(entry, key) != value) out.push_back(entry);
  return out;
}

// Before rows are retired: refused while another live product points at
// them (as ingredient, recall or contained product); then taken out of every
// topping list.
Status unlink_rows(DbConn& conn, const Session& session, const std::vector<std::string>& ids, const Json& first) {
  if (auto r = check_links_before_removal(conn, session.shopId, ids, text_member(first, "productName")); !r) return r;
  return remove_topping_links(conn, session.shopId, ids);
}

// The step every partial removal shares: walking the group's rows in order,
// retires the rows `retired` picks and numbers orderInGroup 1..n over the
// others; a kept row that `rewritten` picks is written with `shared` and its
// new position, any other kept row keeps its place unwritten. Gives the
// number of rows retired.
Result<std::size_t> retire_and_renumber(DbConn& conn, const std::vector<Json>& rows, const RowSelection& retired,
                                        const RowSelection& rewritten, const Json& shared) {
  std::int64_t position = 1;
  std::size_t removed = 0;
  for (const Json& row : rows) {
    if (retired(row)) {
      if (auto r = deactivate_product_row(conn, text_member(row, "productId")); !r) return fail(r.error());
      ++removed;
      continue;
    }
    if (!rewritten(row)) {
      ++position;
      continue;
    }
    Json patch = shared;
    patch["orderInGroup"] = position++;
    if (auto r = update_product_by_id(conn, text_member(row, "productId"), patch); !r) return fail(r.error());
  }
  return removed;
}

// The end of every removal: the shop's counts after `removed` rows of the
// group were retired go into the payload (productCategories, at its place
// when the payload holds the key already), the event is raised, and the reply
// carries the new row count (and the categories, when `reply_categories`).
Result<Json> report_removal(DbConn& conn, const Session& session, const Json& first, std::size_t removed,
                            std::string_view event, Json payload, bool reply_categories,
                            std::span<const EventListener> listeners) {
  auto counts = counts_after_removal(conn, session, member_of(first, "categories"), removed);
  if (!counts) return fail(counts.error());
  payload["productCategories"] = counts->product_categories;
  emit_event_with(listeners, conn, session, event, payload);
  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(counts->no_unit_product - static_cast<double>(removed));
  if (reply_categories) reply["productCategories"] = std::move(counts->product_categories);
  return reply;
}

Result<std::vector<Json>> read_live_group(DbConn& conn, const Session& session, const std::string& group_id) {
  auto rows = select_group_products(conn, session.shopId, group_id);
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail_code("NOT_EXIST_PRODUCT");
  return rows;
}

// kRemoveUnitProduct with the rows taken away and the unit they had.
Result<Json> report_unit_removal(DbConn& conn, const Session& session, const Json& first, std::size_t removed,
                                 const std::vector<Json>& removed_rows, const Json& unit_id,
                                 std::span<const EventListener> listeners) {
  Json payload = Json::object();
  payload["removedProducts"] = Json(removed_rows);
  payload["unitId"] = unit_id;
  payload["shopId"] = session.shopId;
  return report_removal(conn, session, first, removed, kRemoveUnitProduct, std::move(payload), false, listeners);
}

}  // namespace

// ---- requests ----

Result<RemoveClassifyRequest> read_remove_classify_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  auto classify = nonempty_text_member(body, "classifyId");
  if (!group || !classify) return fail_validate();
  return RemoveClassifyRequest{*group, *classify};
}

Result<DeleteGroupRequest> read_delete_group_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return fail_validate();
  return DeleteGroupRequest{*group};
}

Result<RemoveUnitInClassifyRequest> read_remove_unit_in_classify_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return fail_validate();
  auto classify = nonempty_text_member(body, "classifyId");
  if (!classify) return fail_validate();
  const Json* ratio = member_of(body, "ratio");
  if (!ratio || !ratio->is_number() || !(ratio->get<double>() >= 2)) return fail_validate();
  return RemoveUnitInClassifyRequest{*group, *classify, ratio->get<double>()};
}

Result<RemoveUnitInGroupRequest> read_remove_unit_in_group_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return fail_validate();
  const Json* unit_id = member_of(body, "unitId");
  if (!unit_id || !unit_id->is_number()) return fail_validate();
  const double value = unit_id->get<double>();
  if (!(value >= 1) || value != std::trunc(value)) return fail_validate();
  return RemoveUnitInGroupRequest{*group, *unit_id};
}

// ---- removing a classify ----

Result<Json> remove_classify_in_group(DbConn& conn, const Session& session, const RemoveClassifyRequest& request,
                                      std::span<const EventListener> listeners) {
  auto rows = read_live_group(conn, session, request.groupId);
  if (!rows) return fail(rows.error());
  const Json& first = rows->front();
  const RowSelection in_classify = select_by_classify(request.classifyId);
  if (std::all_of(rows->begin(), rows->end(), in_classify)) return fail_code("CAN_NOT_REMOVE_CLASSIFY");
  if (auto r = check_removal_guards(conn, session.shopId, *rows, in_classify); !r) return fail(r.error());

  Json classifies = Json::array();
  for (const Json& entry : array_field_or_empty(first, "classifies"))
    if (text_member(entry, "classifyId") != request.classifyId) classifies.push_back(entry);
  if (auto r = unlink_rows(conn, session, product_ids_where(*rows, in_classify), first); !r) return fail(r.error());
  auto removed = retire_and_renumber(conn, *rows, in_classify, select_whole_group(), Json{{"classifies", classifies}});
  if (!removed) return fail(removed.error());

  Json payload = Json::object();
  payload["removedListProducts"] = Json(rows_where(*rows, in_classify));
  payload["employeeId"] = session.ownerId;
  payload["shopId"] = session.shopId;
  return report_removal(conn, session, first, *removed, kRemoveClassifyProduct, std::move(payload), true, listeners);
}

// ---- deleting a group ----

Result<Json> delete_product_group(DbConn& conn, const Session& session, const DeleteGroupRequest& request,
                                  std::span<const EventListener> listeners) {
  auto rows = read_live_group(conn, session, request.groupId);
  if (!rows) return fail(rows.error());
  const Json& first = rows->front();
  if (auto r = check_removal_guards(conn, session.shopId, *rows, select_whole_group()); !r) return fail(r.error());
  if (auto r = unlink_rows(conn, session, product_ids_of_rows(*rows), first); !r) return fail(r.error());
  auto removed = retire_and_renumber(conn, *rows, select_whole_group(), select_whole_group(), Json::object());
  if (!removed) return fail(removed.error());

  Json payload = Json::object();
  payload["groupId"] = request.groupId;
  payload["productCategories"] = nullptr;  // filled in by report_removal, at this place
  payload["shopId"] = session.shopId;
  payload["listProducts"] = Json(*rows);
  payload["employeeId"] = session.ownerId;
  return report_removal(conn, session, first, *removed, kDeleteGroupProduct, std::move(payload), true, listeners);
}

// ---- removing units ----

Result<Json> remove_unit_in_classify(DbConn& conn, const Session& session, const RemoveUnitInClassifyRequest& request,
                                     std::span<const EventListener> listeners) {
  auto group = select_group_products(conn, session.shopId, request.groupId);
  if (!group) return fail(group.error());
  const RowSelection in_classify = select_by_classify(request.classifyId);
  const std::vector<Json> classify_rows = rows_where(*group, in_classify);
  if (classify_rows.empty()) return fail_code("NOT_EXIST_PRODUCT");
  const Json& first = classify_rows.front();

  const double ratio = request.ratio;
  const RowSelection of_ratio = [ratio](const Json& row) { return number_field(row, "ratioToBaseUnit") == ratio; };
  const RowSelection removing = [&](const Json& row) { return in_classify(row) && of_ratio(row); };
  // The base unit carries the classify's stock and cost; a ratio that names
  // it does not name a unit this route may take away.
  for (const Json& row : classify_rows)
    if (removing(row) && select_by_unit_id(0)(row)) return fail_code("INVALID_UNIT");
  // The same guards as every other removal: goods of the unit in processing
  // orders, pre-orders or arriving imports, or a rent product of the group in
  // an open rent order, keep the unit.
  if (auto r = check_removal_guards(conn, session.shopId, *group, removing); !r) return fail(r.error());

  const std::vector<Json> removed_rows = rows_where(classify_rows, of_ratio);
  // The event names the unit of the last removed row (-1 when none).
  const Json event_unit_id =
      removed_rows.empty() ? Json(-1) : json_value_or_default(member_of(removed_rows.back(), "unitId"), Json());
  if (auto r = unlink_rows(conn, session, product_ids_where(classify_rows, of_ratio), first); !r)
    return fail(r.error());
  const Json units = entries_without(array_field_or_empty(first, "units"), "ratio", ratio);
  auto removed = retire_and_renumber(conn, *group, removing, in_classify, Json{{"units", units}});
  if (!removed) return fail(removed.error());
  return report_unit_removal(conn, session, first, *removed, removed_rows, event_unit_id, listeners);
}

Result<Json> remove_unit_in_group(DbConn& conn, const Session& session, const RemoveUnitInGroupRequest& request,
                                  std::span<const EventListener> listeners) {
  auto rows = read_live_group(conn, session, request.groupId);
  if (!rows) return fail(rows.error());
  const Json& first = rows->front();
  const double unit_id = read_json_f64(request.unitId);
  const RowSelection of_unit = select_by_unit_id(unit_id);
  if (auto r = check_removal_guards(conn, session.shopId, *rows, of_unit); !r) return fail(r.error());

  if (auto r = unlink_rows(conn, session, product_ids_where(*rows, of_unit), first); !r) return fail(r.error());
  const Json units = entries_without(array_field_or_empty(first, "units"), "id", unit_id);
  auto removed = retire_and_renumber(conn, *rows, of_unit, select_whole_group(), Json{{"units", units}});
  if (!removed) return fail(removed.error());
  return report_unit_removal(conn, session, first, *removed, rows_where(*rows, of_unit), request.unitId, listeners);
}

}  // namespace mirel
