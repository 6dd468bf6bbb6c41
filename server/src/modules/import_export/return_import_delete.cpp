/*
 * Undoes a return in two phases: delete_return_import first loads everything and runs every
 * refusal, then it writes. The supplier, products and resulting stock are gathered before the
 * first write, because the event needs them after the rows are gone. The writes first repair the
 * two orders that may point at the return, its parent and the one named by referId, and then
 * delete the row and its lines. A failure between writes is only passed up, so the caller must not
 * commit then.
 */
#include "modules/import_export/return_import_delete.hpp"

#include <utility>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "modules/import_export/return_inventory.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// kindOfOrder read as -1: the number, or a text that reads as it.
bool is_return_kind(const Json& order) {
  return number_field(order, "kindOfOrder") == static_cast<double>(kReturnImportKind);
}

// The object without `key`, its last member taking the removed one's place
// (the order the stored extraInfo has always had after such a removal).
Json without_member_moving_last(const Json& object, std::string_view key) {
  std::vector<std::pair<std::string, Json>> members;
  // Starting at the object's size means "not found", since no member can have that position.
  std::size_t at = object.size();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) at = members.size();
    members.emplace_back(it.key(), it.value());
  }
  if (at == members.size()) return object;
  // Removing b from {a, b, c, d} gives {a, d, c}. When the removed member is itself the last, the
  // move is skipped and popping it is enough.
  if (at + 1 != members.size()) members[at] = std::move(members.back());
  members.pop_back();
  Json out = Json::object();
  for (auto& [name, value] : members) out[name] = std::move(value);
  return out;
}

// "NOT_EXIST_PRODUCT" naming each line product that is not an active
// product of the shop ("{name} đã bị xóa", joined by " | ") when its row
// can still be read; the code alone when none can.
Status require_return_line_products(DbConn& conn, const Json& lines, const Json& products) {
  std::vector<Json> missing;
  for (const std::string& id : line_product_ids_in_order(lines))
    if (member_of(products, id) == nullptr) missing.emplace_back(id);
  if (missing.empty()) return {};
  // Looked up by id alone, with no condition on being active, because these are the products the
  // active lookup left out and their names are still wanted.
  auto rows = select_rows(conn, "Products", StoreQuery{.filters = {F::In("productId", std::move(missing))}});
  if (!rows) return fail(rows.error());
  std::string message;
  for (const Json& row : *rows) {
    if (!message.empty()) message += " | ";
    message += json_text_numbers_exact(member_of(row, "productName")) + " đã bị xóa";
  }
  return message.empty() ? fail_code("NOT_EXIST_PRODUCT") : fail_message("NOT_EXIST_PRODUCT", std::move(message));
}

// The parent order's level once this return is gone: 0 when it was the
// only one, else 1.
Status reset_parent_return_level(DbConn& conn, const Session& session, const std::string& parent_id) {
  // Must run while the return is still stored, as the count includes it: 1 means it is the only
  // one and 2 means another stays. After the deletion, two returns would count as 1 and the level
  // would wrongly drop to 0.
  auto returns = count_rows_where(
      conn, kImportOrdersTable,
      {F::Eq("shopId", session.shopId), F::Eq("parentId", parent_id), F::Eq("status", kReturnImportStatus)});
  if (!returns) return fail(returns.error());
  return update_import_order(conn, parent_id, Json{{"returnLevel", *returns == 1 ? 0 : 1}});
}

// The order whose completion with recall made the return forgets it.
Status detach_from_recalling_order(DbConn& conn, const Session& session, const std::string& refer_id) {
  auto order = find_import_order(conn, refer_id, session.shopId);
  if (!order) return fail(order.error());
  // The recalling order may itself be gone; there is then nothing to detach, and the deletion goes
  // on.
  if (!*order) return {};
  const Json& current = field_or_null(**order, "extraInfo");
  Json extra = current.is_object() ? current : Json::object();
  // The inner call removes returnImportId first, and that decides the final order:
  // {returnImportId, recalls, a, b} becomes {b, recalls, a} and then {b, a}.
  extra = without_member_moving_last(without_member_moving_last(extra, "returnImportId"), "recalls");
  return update_import_order(conn, refer_id, Json{{"extraInfo", std::move(extra)}});
}

// The guards that keep a return whose debt has been paid against.
Status check_return_debt_unpaid(DbConn& conn, const Session& session, const std::string& order_id,
                                const Json& supplier) {
  auto debt = find_order_debt_pay_book(conn, order_id, session.shopId);
  if (!debt) return fail(debt.error());
  // A return without a debt entry, or with nothing paid on it, passes. So does a paid one whose
  // supplier is no longer active.
  if (*debt && number_field(**debt, "paid") > 0 && truthy_field(supplier, "active"))
    return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY");
  return {};
}

}  // namespace

Result<Json> delete_return_import(DbConn& conn, const Session& session, const std::string& order_id,
                                  std::span<const EventListener> listeners) {
  auto loaded = load_import_order_detail(conn, order_id, session.shopId, kReturnLineProductColumns);
  if (!loaded) return fail(loaded.error());
  // The load finds orders of any kind, so the kind is checked here; otherwise an ordinary import
  // order could be deleted by its id.
  if (!*loaded || !is_return_kind(**loaded)) return fail_code("NOT_EXIST_ORDER");
  // Refers into loaded, which must stay untouched until the payload has taken its copy.
  const Json& ret = **loaded;
  const std::string time = format_now_iso();
  if (integer_field(ret, "status") != kReturnImportStatus)
    return fail_invalid_data("Đơn trả hàng nhập phải ở trạng thái Đã trả");
  auto supplier = find_contact_of_shop(conn, text_member(ret, "contactId"), session.shopId);
  if (!supplier) return fail(supplier.error());
  if (!*supplier) return fail_code("NOT_EXIST_CUSTOMER");
  const Json& stored_lines = field_or_null(ret, "ImportLines");
  // Stored lines that are not a list count as none, so the steps below can always iterate.
  const Json lines = stored_lines.is_array() ? stored_lines : Json::array();
  auto products = load_line_products_map(conn, session.shopId, line_product_ids_in_order(lines));
  if (!products) return fail(products.error());
  if (auto ok = require_return_line_products(conn, lines, *products); !ok) return fail(ok.error());
  // Starts from the products' present stock and cost. Two boxes of 12 coming back to 7 boxes in
  // stock give (2 + 7) x 12 = 108 base units, and a box cost of 240 gives 20 a unit. A further
  // line of the same variant adds its own base units, and products without enableInventory are
  // left out.
  Json inventory = cancelled_return_inventory_data(lines, *products);
  if (auto ok = check_return_debt_unpaid(conn, session, order_id, **supplier); !ok) return fail(ok.error());
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());

  if (const std::string parent = text_member(ret, "parentId"); !parent.empty()) {
    if (auto ok = reset_parent_return_level(conn, session, parent); !ok) return fail(ok.error());
  }
  if (const std::string refer = text_member(field_or_null(ret, "extraInfo"), "referId"); !refer.empty()) {
    if (auto ok = detach_from_recalling_order(conn, session, refer); !ok) return fail(ok.error());
  }
  // One filter serves both deletes, since the row and its lines carry the same shopId and orderId.
  const std::vector<StoreFilter> of_return = {F::Eq("shopId", session.shopId), F::Eq("orderId", order_id)};
  if (auto gone = delete_rows(conn, kImportOrdersTable, of_return); !gone) return fail(gone.error());
  if (auto gone = delete_rows(conn, kImportLinesTable, of_return); !gone) return fail(gone.error());

  // The products, inventory, shop and supplier are moved in here, so this has to stay their last
  // use.
  const Json payload = {{"time", time},
                        {"employeeId", session.ownerId},
                        {"returnOrder", ret},
                        {"mapProducts", std::move(*products)},
                        {"inventoryData", std::move(inventory)},
                        {"shop", std::move(*shop)},
                        {"customer", std::move(**supplier)},
                        {"contextData", build_context_data(session, false)}};
  emit_event_with(listeners, conn, session, kCancelReturnImport, payload);
  return Json{{"time", time}};
}

}  // namespace mirel
