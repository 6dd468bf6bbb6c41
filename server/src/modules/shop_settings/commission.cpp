/*
 * Adds, renames and removes the product commission entries of a shop. Each operation checks its
 * input here, leaves the list work to the shared named-list helpers, and answers with the
 * resulting list through roses_payload.
 */
#include "modules/shop_settings/commission.hpp"

#include "modules/shop_settings/named_lists.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr LabelledList kProductRoses{"productRoses", "EXIST_PRODUCT_ROSE"};

// Takes the helper's result directly, so an error passes through unchanged and only a success is
// wrapped under the list's key.
Result<Json> roses_payload(Result<Json> list) {
  if (!list) return fail(list.error());
  return Json{{kProductRoses.key, std::move(*list)}};
}

// The id of an update or removal: a text.
Result<Json> read_rose_id(const Json& body) {
  const Json* id = member_of(body, "id");
  // Only texts are accepted, matching the UUID that add_product_rose gives each entry; a numeric
  // id is refused.
  if (!id || !id->is_string()) return fail_code("validate");
  return *id;
}

}  // namespace

Result<Json> add_product_rose(DbConn& conn, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  // The flag defaults to false when absent, but a value that is present must be a real boolean:
  // the text "true" is refused.
  bool group = false;
  if (const Json* flag = member_of(body, "enableGroupContact")) {
    if (!flag->is_boolean()) return fail_code("validate");
    group = flag->get<bool>();
  }
  return roses_payload(add_labelled_entry(conn, session.shopId, kProductRoses, *label, [&](const Json&) {
    return Json{{"id", generate_uuid()}, {"label", *label}, {"enableGroupContact", group}};
  }));
}

Result<Json> update_product_rose(DbConn& conn, const Session& session, const Json& body) {
  // The label is checked before the id, so a body with both wrong gets the label's error.
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  auto id = read_rose_id(body);
  if (!id) return fail(id.error());
  return roses_payload(
      relabel_entry(conn, session.shopId, kProductRoses, *id, *label, "Hoa hồng sản phẩm không tồn tại"));
}

Result<Json> remove_product_rose(DbConn& conn, const Session& session, const Json& body) {
  auto id = read_rose_id(body);
  if (!id) return fail(id.error());
  return roses_payload(
      remove_entry(conn, session.shopId, kProductRoses.key, *id, "Hoa hồng sản phẩm cần xóa không tồn tại"));
}

}  // namespace mirel
