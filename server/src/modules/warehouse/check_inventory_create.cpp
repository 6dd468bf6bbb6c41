#include "modules/warehouse/check_inventory_create.hpp"

#include <string>

#include "modules/warehouse/check_inventory_record.hpp"
#include "modules/events/warehouse.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// trackingTime of a check stored for the first time: its status, then "2"
// (a check completed at once was also saved at that moment).
Json first_tracking_time(std::int64_t status, const std::string& now) {
  Json tracking = Json::object();
  tracking[std::to_string(status)] = now;
  if (!tracking.contains("2")) tracking["2"] = now;
  return tracking;
}

// The fields of a check taken up again: its code and time kept, the status
// time moved only by a change of status, the first time of each status kept.
void add_resaved_fields(Json& record, const std::string& check_id, const Json& found, std::int64_t status,
                        const std::string& now) {
  record["checkId"] = check_id;
  record["checkCode"] = clone_field_value(found, "checkCode");
  record["time"] = clone_field_value(found, "time");
  record["changeStatusTime"] = read_check_status(found) == status ? clone_field_value(found, "changeStatusTime") : Json(now);
  Json tracking = object_field_or_empty(found, "trackingTime");
  const std::string key = std::to_string(status);
  if (!tracking.contains(key) || tracking[key].is_null()) tracking[key] = now;
  record["trackingTime"] = std::move(tracking);
}

// The lines against their products, each rule over every line before the
// next: the product exists, keeps stock, is a base unit, and (completing)
// its current stock is the stock the line was counted against.
Status check_line_products(const Json& lines, const Json& products, bool completing) {
  for (const Json& line : lines) {
    if (member_of(products, json_text_integers_kept_field(line, "productId")) == nullptr) return fail_code("NOT_EXIST_PRODUCT");
  }
  for (const Json& line : lines) {
    if (!truthy_field(products[json_text_integers_kept_field(line, "productId")], "enableInventory"))
      return fail_code("PRODUCT_NOT_ACTIVE_INVENTORY");
  }
  for (const Json& line : lines) {
    const Json& product = products[json_text_integers_kept_field(line, "productId")];
    if (number_field_unreadable_nan(product, "ratioToBaseUnit") != 1) {
      return fail_message("INVALID_DATA", "Sản phẩm \"" + json_text_integers_kept_field(product, "productName") +
                                              "\" không phải đơn vị cơ sở. Kiểm kê chỉ thực hiện được trên đơn vị "
                                              "cơ sở (đơn vị nhỏ nhất).");
    }
    if (completing && number_field_unreadable_nan(line, "appInventory") != number_field_unreadable_nan(product, "noInventory"))
      return fail_code("DATA_APP_NOT_SYNC");
  }
  return {};
}

// The stored row of a new check (read back after the insert).
Result<Json> insert_new_check(DbConn& conn, const Session& session, Json record, const std::string& now) {
  const std::int64_t status = record["status"].get<std::int64_t>();
  auto code = next_check_code(conn, session.shopId);
  if (!code) return fail(code.error());
  const Json* note = member_of(record, "note");
  const std::optional<std::string> note_text =
      note != nullptr && note->is_string() ? std::optional<std::string>(note->get<std::string>()) : std::nullopt;
  record["textSearch"] = normalize_search_text({std::optional<std::string_view>(*code), note_text});
  record["time"] = now;
  record["checkId"] = generate_uuid();
  record["trackingTime"] = first_tracking_time(status, now);
  record["changeStatusTime"] = now;
  record["checkCode"] = std::move(*code);
  return insert_row(conn, kCheckInventoriesTable, record, InsertOptions{.new_key = true});
}

// The stored row of a check taken up again: the found row with every key of
// this save set on it (its updatedAt as found).
Result<Json> resave_check(DbConn& conn, const Json& record, Json found) {
  auto changed = update_rows(conn, kCheckInventoriesTable, record, {F::Eq("checkId", record["checkId"])});
  if (!changed) return fail(changed.error());
  for (auto it = record.begin(); it != record.end(); ++it) found[it.key()] = it.value();
  return found;
}

}  // namespace

Result<Json> create_check_inventory(DbConn& conn, const Session& session, const CheckInventoryBody& body,
                                    std::span<const EventListener> listeners) {
  const std::string now = format_now_iso();
  const bool completing = body.status == kCheckInventoryCompleted;
  Json record = {{"status", body.status}, {"lines", nullptr}};
  if (body.note) record["note"] = *body.note;
  if (body.noteImages) record["noteImages"] = *body.noteImages;
  std::optional<Json> found;
  if (body.checkId) {
    auto row = find_check_inventory(conn, *body.checkId, session.shopId);
    if (!row) return fail(row.error());
    if (!*row) return fail_code("NOT_EXIST_ORDER");
    if (read_check_status(**row) != kCheckInventorySaved) return fail_code("STATUS_INVALID_UPDATE");
    add_resaved_fields(record, *body.checkId, **row, body.status, now);
    found = std::move(**row);
  }
  auto products = load_check_products(conn, session.shopId, line_product_ids(body.lines));
  if (!products) return fail(products.error());
  if (auto checked = check_line_products(body.lines, *products, completing); !checked) return fail(checked.error());
  Json lines = completing ? merge_check_lines(body.lines) : body.lines;
  CheckSummary summary = build_check_meta_products(lines, *products);
  record["shopId"] = session.shopId;
  record["noProduct"] = lines.size();
  record["employeeId"] = session.ownerId;
  record["lines"] = std::move(lines);
  record["metaInfo"] = std::move(summary.metaInfo);
  record["productIds"] = std::move(summary.productIds);
  auto stored = found ? resave_check(conn, record, std::move(*found)) : insert_new_check(conn, session, record, now);
  if (!stored) return fail(stored.error());
  Json payload = {{"checkInventory", *stored},
                  {"mapProducts", std::move(*products)},
                  {"contextData", {{"shopId", session.shopId}, {"employeeId", session.ownerId}}}};
  emit_event_with(listeners, conn, session, kCreateCheckInventory, payload);
  return Json{{"order", std::move(*stored)}};
}

}  // namespace mirel
