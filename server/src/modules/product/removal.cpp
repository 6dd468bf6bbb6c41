#include "modules/product/removal.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/product/events.hpp"
#include "modules/product/group_rows.hpp"
#include "modules/product/guards.hpp"
#include "modules/product/product_rows.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

std::unexpected<ApiError> malformed() { return fail_code("validate"); }

bool row_ratio_is(const Json& row, double ratio) { return number_field(row, "ratioToBaseUnit") == ratio; }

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

Status retire_rows(DbConn& conn, const std::vector<std::string>& ids) {
  for (const std::string& id : ids)
    if (auto r = deactivate_product_row(conn, id); !r) return r;
  return {};
}

Result<std::vector<Json>> read_live_group(DbConn& conn, const Session& session, const std::string& group_id) {
  auto rows = select_group_products(conn, session.shopId, group_id);
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail_code("NOT_EXIST_PRODUCT");
  return rows;
}

}  // namespace

// ---- requests ----

Result<RemoveClassifyRequest> read_remove_classify_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  auto classify = nonempty_text_member(body, "classifyId");
  if (!group || !classify) return malformed();
  return RemoveClassifyRequest{*group, *classify};
}

Result<DeleteGroupRequest> read_delete_group_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return malformed();
  return DeleteGroupRequest{*group};
}

Result<RemoveUnitInClassifyRequest> read_remove_unit_in_classify_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return malformed();
  auto classify = nonempty_text_member(body, "classifyId");
  if (!classify) return malformed();
  const Json* ratio = member_of(body, "ratio");
  if (!ratio || !ratio->is_number() || !(ratio->get<double>() >= 2)) return malformed();
  return RemoveUnitInClassifyRequest{*group, *classify, ratio->get<double>()};
}

Result<RemoveUnitInGroupRequest> read_remove_unit_in_group_request(const Json& body) {
  auto group = nonempty_text_member(body, "groupId");
  if (!group) return malformed();
  const Json* unit_id = member_of(body, "unitId");
  if (!unit_id || !unit_id->is_number()) return malformed();
  const double value = unit_id->get<double>();
  if (!(value >= 1) || value != std::trunc(value)) return malformed();
  return RemoveUnitInGroupRequest{*group, *unit_id};
}

// ---- row and list helpers ----

std::vector<Json> select_classify_rows(const std::vector<Json>& rows, std::string_view classify_id) {
  std::vector<Json> out;
  for (const Json& row : rows) {
    const Json* id = member_of(row, "classifyId");
    if (id && id->is_string() && id->get_ref<const std::string&>() == classify_id) out.push_back(row);
  }
  return out;
}

Json drop_units_with_ratio(const Json& units, double ratio) {
  Json out = Json::array();
  for (const Json& entry : units)
    if (number_field(entry, "ratio") != ratio) out.push_back(entry);
  return out;
}

std::vector<Json> collect_rows_with_ratio(const std::vector<Json>& rows, double ratio) {
  std::vector<Json> out;
  for (const Json& row : rows)
    if (row_ratio_is(row, ratio)) out.push_back(row);
  return out;
}

Json drop_units_with_id(const Json& units, double unit_id) {
  Json out = Json::array();
  for (const Json& entry : units)
    if (number_field(entry, "id") != unit_id) out.push_back(entry);
  return out;
}

bool row_has_unit_id(double unit_id, const Json& row) { return number_field(row, "unitId") == unit_id; }

std::vector<std::string> product_ids_with_unit_id(const std::vector<Json>& rows, double unit_id) {
  std::vector<std::string> ids;
  for (const Json& row : rows)
    if (row_has_unit_id(unit_id, row)) ids.push_back(text_member(row, "productId"));
  return ids;
}

std::vector<Json> collect_rows_with_unit_id(const std::vector<Json>& rows, double unit_id) {
  std::vector<Json> out;
  for (const Json& row : rows)
    if (row_has_unit_id(unit_id, row)) out.push_back(row);
  return out;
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
  for (const Json& entry : clone_array_or_empty(member_of(first, "classifies"))) {
    const Json* id = member_of(entry, "classifyId");
    if (id && id->is_string() && id->get_ref<const std::string&>() == request.classifyId) continue;
    classifies.push_back(entry);
  }
  std::vector<std::string> ids;
  std::vector<Json> removed;
  for (const Json& row : *rows) {
    if (!in_classify(row)) continue;
    ids.push_back(text_member(row, "productId"));
    removed.push_back(row);
  }
  if (auto r = check_links_before_removal(conn, session.shopId, ids, text_member(first, "productName")); !r)
    return fail(r.error());
  if (auto r = remove_topping_links(conn, session.shopId, ids); !r) return fail(r.error());

  std::int64_t position = 1;
  for (const Json& row : *rows) {
    if (in_classify(row)) {
      if (auto r = deactivate_product_row(conn, text_member(row, "productId")); !r) return fail(r.error());
      continue;
    }
    Json patch = Json::object();
    patch["orderInGroup"] = position++;
    patch["classifies"] = classifies;
    if (auto r = update_product_by_id(conn, text_member(row, "productId"), patch); !r) return fail(r.error());
  }

  auto counts = counts_after_removal(conn, session, member_of(first, "categories"), removed.size());
  if (!counts) return fail(counts.error());
  Json payload = Json::object();
  payload["removedListProducts"] = Json(removed);
  payload["employeeId"] = session.ownerId;
  payload["shopId"] = session.shopId;
  payload["productCategories"] = counts->product_categories;
  emit_event_with(listeners, conn, session, kRemoveClassifyProduct, payload);

  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(counts->no_unit_product - static_cast<double>(removed.size()));
  reply["productCategories"] = std::move(counts->product_categories);
  return reply;
}

// ---- deleting a group ----

Result<Json> delete_product_group(DbConn& conn, const Session& session, const DeleteGroupRequest& request,
                                  std::span<const EventListener> listeners) {
  auto rows = read_live_group(conn, session, request.groupId);
  if (!rows) return fail(rows.error());
  const Json& first = rows->front();
  if (auto r = check_removal_guards(conn, session.shopId, *rows, select_whole_group()); !r) return fail(r.error());
  const std::vector<std::string> ids = product_ids_of_rows(*rows);
  if (auto r = check_links_before_removal(conn, session.shopId, ids, text_member(first, "productName")); !r)
    return fail(r.error());
  if (auto r = remove_topping_links(conn, session.shopId, ids); !r) return fail(r.error());
  if (auto r = retire_rows(conn, ids); !r) return fail(r.error());

  auto counts = counts_after_removal(conn, session, member_of(first, "categories"), rows->size());
  if (!counts) return fail(counts.error());
  Json payload = Json::object();
  payload["groupId"] = request.groupId;
  payload["productCategories"] = counts->product_categories;
  payload["shopId"] = session.shopId;
  payload["listProducts"] = Json(*rows);
  payload["employeeId"] = session.ownerId;
  emit_event_with(listeners, conn, session, kDeleteGroupProduct, payload);

  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(counts->no_unit_product - static_cast<double>(rows->size()));
  reply["productCategories"] = std::move(counts->product_categories);
  return reply;
}

// ---- removing units ----

Result<Json> remove_unit_in_classify(DbConn& conn, const Session& session, const RemoveUnitInClassifyRequest& request,
                                     std::span<const EventListener> listeners) {
  auto group = select_group_products(conn, session.shopId, request.groupId);
  if (!group) return fail(group.error());
  const std::vector<Json> classify_rows = select_classify_rows(*group, request.classifyId);
  if (classify_rows.empty()) return fail_code("NOT_EXIST_PRODUCT");
  const Json& first = classify_rows.front();

  auto removing = [&](const Json& row) {
    const Json* id = member_of(row, "classifyId");
    return id && id->is_string() && id->get_ref<const std::string&>() == request.classifyId &&
           row_ratio_is(row, request.ratio);
  };
  // The base unit carries the classify's stock and cost; a ratio that names
  // it does not name a unit this route may take away.
  for (const Json& row : classify_rows)
    if (removing(row) && row_has_unit_id(0, row)) return fail_code("INVALID_UNIT");
  // The same guards as every other removal: goods of the unit in processing
  // orders, pre-orders or arriving imports, or a rent product of the group in
  // an open rent order, keep the unit.
  if (auto r = check_removal_guards(conn, session.shopId, *group, removing); !r) return fail(r.error());

  const Json units = drop_units_with_ratio(clone_array_or_empty(member_of(first, "units")), request.ratio);
  std::vector<std::string> ids;
  Json event_unit_id = -1;
  for (const Json& row : classify_rows) {
    if (!row_ratio_is(row, request.ratio)) continue;
    ids.push_back(text_member(row, "productId"));
    event_unit_id = json_value_or_default(member_of(row, "unitId"), Json());
  }
  if (auto r = check_links_before_removal(conn, session.shopId, ids, text_member(first, "productName")); !r)
    return fail(r.error());
  if (auto r = remove_topping_links(conn, session.shopId, ids); !r) return fail(r.error());

  std::int64_t position = 1;
  std::size_t removed = 0;
  for (const Json& row : *group) {
    const Json* id = member_of(row, "classifyId");
    const bool in_classify = id && id->is_string() && id->get_ref<const std::string&>() == request.classifyId;
    if (!in_classify) {
      ++position;
      continue;
    }
    if (row_ratio_is(row, request.ratio)) {
      if (auto r = deactivate_product_row(conn, text_member(row, "productId")); !r) return fail(r.error());
      ++removed;
      continue;
    }
    Json patch = Json::object();
    patch["units"] = units;
    patch["orderInGroup"] = position++;
    if (auto r = update_product_by_id(conn, text_member(row, "productId"), patch); !r) return fail(r.error());
  }

  auto counts = counts_after_removal(conn, session, member_of(first, "categories"), removed);
  if (!counts) return fail(counts.error());
  Json payload = Json::object();
  payload["removedProducts"] = Json(collect_rows_with_ratio(classify_rows, request.ratio));
  payload["unitId"] = event_unit_id;
  payload["shopId"] = session.shopId;
  payload["productCategories"] = std::move(counts->product_categories);
  emit_event_with(listeners, conn, session, kRemoveUnitProduct, payload);

  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(counts->no_unit_product - static_cast<double>(removed));
  return reply;
}

Result<Json> remove_unit_in_group(DbConn& conn, const Session& session, const RemoveUnitInGroupRequest& request,
                                  std::span<const EventListener> listeners) {
  auto rows = read_live_group(conn, session, request.groupId);
  if (!rows) return fail(rows.error());
  const Json& first = rows->front();
  const double unit_id = read_json_f64(request.unitId);
  if (auto r = check_removal_guards(conn, session.shopId, *rows, select_by_unit_id(unit_id)); !r)
    return fail(r.error());

  const Json units = drop_units_with_id(clone_array_or_empty(member_of(first, "units")), unit_id);
  const std::vector<std::string> ids = product_ids_with_unit_id(*rows, unit_id);
  if (auto r = check_links_before_removal(conn, session.shopId, ids, text_member(first, "productName")); !r)
    return fail(r.error());
  if (auto r = remove_topping_links(conn, session.shopId, ids); !r) return fail(r.error());

  std::int64_t position = 1;
  std::size_t removed = 0;
  for (const Json& row : *rows) {
    if (row_has_unit_id(unit_id, row)) {
      if (auto r = deactivate_product_row(conn, text_member(row, "productId")); !r) return fail(r.error());
      ++removed;
      continue;
    }
    Json patch = Json::object();
    patch["units"] = units;
    patch["orderInGroup"] = position++;
    if (auto r = update_product_by_id(conn, text_member(row, "productId"), patch); !r) return fail(r.error());
  }

  auto counts = counts_after_removal(conn, session, member_of(first, "categories"), removed);
  if (!counts) return fail(counts.error());
  Json payload = Json::object();
  payload["removedProducts"] = Json(collect_rows_with_unit_id(*rows, unit_id));
  payload["unitId"] = request.unitId;
  payload["shopId"] = session.shopId;
  payload["productCategories"] = std::move(counts->product_categories);
  emit_event_with(listeners, conn, session, kRemoveUnitProduct, payload);

  Json reply = Json::object();
  reply["noUnitProduct"] = make_json_number(counts->no_unit_product - static_cast<double>(removed));
  return reply;
}

}  // namespace mirel
