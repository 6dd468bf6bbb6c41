/*
 * Moves an import order between its statuses and builds what listeners are told about the move.
 * change_import_order_status picks one of three paths: receiving ordered goods, cancelling before
 * receipt, or cancelling a received order, whose goods go back out of stock. Each path updates the
 * order row and its lines, then mirrors the new status into the order passed in, so that the
 * payload built afterwards shows it. The new class stock and costs are handed on in
 * map_data_classifies. Writes are not undone on failure; that is left to the caller's transaction.
 */
#include "modules/import_export/import_status_change.hpp"

#include <map>
#include <vector>

#include "modules/import_export/document_lookups.hpp"
#include "modules/events/import_export.hpp"
#include "modules/import_export/import_average_cost.hpp"
#include "modules/import_export/import_document.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "text/number_text.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/orders/order_pays.hpp"

namespace mirel {

using F = StoreFilter;

// Cancelled is final, as no move starts from it. An order may not be moved to the status it
// already has, nor from completed back to ordered.
bool is_allowed_import_status_move(std::int64_t from, std::int64_t to) {
  return (from == kImportStatusOrdered && (to == kImportStatusCompleted || to == kImportStatusCancelled)) ||
         (from == kImportStatusCompleted && to == kImportStatusCancelled);
}

// Gives a changed copy and leaves the order as it is. Keys are status numbers as text: {"2": a}
// with status 1 and time b becomes {"2": a, "1": b}. An entry for the same status is overwritten,
// and a current value that is not an object counts as empty.
Json set_tracking_time_entry(const Json& order, std::int64_t status, std::string_view time) {
  const Json& current = field_or_null(order, "trackingTime");
  Json tracking = current.is_object() ? current : Json::object();
  tracking[std::to_string(status)] = std::string(time);
  return tracking;
}

Status update_import_order_lines(DbConn& conn, std::string_view order_id, std::int64_t status, std::string_view time) {
  auto done = update_rows(conn, kImportLinesTable, Json{{"status", status}, {"time", std::string(time)}},
                          {F::Eq("orderId", std::string(order_id))});
  if (!done) return fail(done.error());
  return {};
}

// Called on receipt even when nothing is paid now, because earlier pays of the order need the
// completed status too.
Status update_import_order_pays(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  return mark_order_pays_status(conn, shop_id, order_id, kImportStatusCompleted);
}

// Keeps a money type from being added twice: an id already in the list ends the call without a
// write. The order in memory is not changed.
Status update_import_order_and_money_ids(DbConn& conn, std::string_view order_id, const Json& type_of_money_id,
                                         const Json& order) {
  const Json& current = field_or_null(order, "typeOfMoneyIds");
  Json ids = current.is_array() ? current : Json::array();
  for (const Json& id : ids) {
    if (id == type_of_money_id) return {};
  }
  ids.push_back(type_of_money_id);
  return update_import_order(conn, order_id, Json{{"typeOfMoneyIds", std::move(ids)}});
}

Status write_import_order_cancelled(DbConn& conn, std::string_view employee_id, Json& order, std::string_view time) {
  std::string order_id = text_member(order, "orderId");
  Json tracking = set_tracking_time_entry(order, kImportStatusCancelled, time);
  Json changes = {{"changeStatusTime", std::string(time)},
                  {"status", kImportStatusCancelled},
                  {"trackingTime", tracking},
                  {"metaInfo", stamp_status_actor_in_import_export(order, kImportStatusCancelled, employee_id)}};
  if (auto ok = update_import_order(conn, order_id, changes); !ok) return ok;
  if (auto ok = update_import_order_lines(conn, order_id, kImportStatusCancelled, time); !ok) return ok;
  // Set only after both writes have succeeded, so a failed cancellation leaves the caller's order
  // as loaded.
  order["status"] = kImportStatusCancelled;
  order["trackingTime"] = std::move(tracking);
  return {};
}

std::string time_text_or_now(const std::optional<std::string>& time) { return time ? *time : format_now_iso(); }

// Compares as text, which matches time order only if time has the canonical form that
// normalize_time_value gives. Equal times pass; a value that cannot be normalised gives false.
bool time_text_not_after(std::string_view time, const Json& value) {
  auto normalised = normalize_time_value(value);
  return normalised && time <= std::string_view(*normalised);
}

namespace {

// "{name} {[value]...} chỉ còn {stock} sản phẩm, không đủ để hoàn trả!" for
// the first product of the class in the map.
ApiError out_of_stock_error(const Json& products, const std::string& class_key) {
  for (const auto& [id, product] : products.items()) {
    if (json_text_numbers_exact(member_of(product, "classifyId")) != class_key) continue;
    std::string props;
    for (const Json& p : array_field_or_empty(product, "properties")) {
      props += "[" + json_text_numbers_exact(member_of(p, "value")) + "]";
    }
    // The stock named is the one read before the return, in this product's own unit.
    return ApiError::code_message("PRODUCT_OUT_OF_STOCK", json_text_numbers_exact(member_of(product, "productName")) +
                                                              " " + props + " chỉ còn " +
                                                              number_text_exact(number_field(product, "noInventory")) +
                                                              " sản phẩm, không đủ để hoàn trả!");
  }
  return ApiError::code("PRODUCT_OUT_OF_STOCK");
}

// Stock of each received class after the goods go back out, per base unit;
// refuses the first class that would fall below 0.
Result<Json> stock_after_return(const Json& lines, const Json& products) {
  // Keeps classes in the order of their first line; the map alone would sort by key and change
  // which class is refused first.
  std::vector<std::string> order;
  std::map<std::string, std::pair<double, double>> classes;  // key -> (stock, unit cost)
  for (const Json& line : lines) {
    const Json* product = inventory_product_of_line(products, line);
    if (product == nullptr) continue;
    std::string key = json_text_numbers_exact(member_of(*product, "classifyId"));
    double ratio = number_field(*product, "ratioToBaseUnit");
    double back = quantity_times(number_field(line, "quantity"), ratio);
    auto [it, fresh] = classes.try_emplace(key);
    if (fresh) {
      order.push_back(key);
      // Stock and cost are brought from the product's unit to the base unit. With 5 boxes of 12 in
      // stock at 240 each and 2 boxes going back, stock is 60 - 24 = 36 and cost 20; a later line
      // of 10 single pieces of the class leaves 26.
      it->second = {quantity_left(quantity_times(number_field(*product, "noInventory"), ratio), back),
                    number_field(*product, "priceCost") / ratio};
    } else {
      it->second.first = quantity_left(it->second.first, back);
    }
  }
  Json result = Json::object();
  for (const std::string& key : order) {
    auto [stock, cost] = classes[key];
    // Judged on the total of all lines; a class that ends at exactly 0 passes.
    if (stock < 0) return fail(out_of_stock_error(products, key));
    // Giving goods back leaves the unit cost alone, so old and new cost are equal.
    result[key] = Json{{"noInventory", make_json_number(stock)},
                       {"priceCost", make_json_number(cost)},
                       {"previousPriceCost", make_json_number(cost)}};
  }
  return result;
}

}  // namespace

// Serves both the plain receipt and the one with recall, which differ only in extras. It does not
// look at the current status, so the caller must have made sure that the order is still an ordered
// one.
Status receive_import_order(DbConn& conn, const Session& session, Json& order, const ImportStatusRequest& request,
                            const Json& products, ImportStatusChange& change, const ReceiptExtras& extras) {
  std::string order_id = text_member(order, "orderId");
  change.map_data_classifies = compute_import_average_costs(number_field(order, "netAmount"),
                                                            array_field_or_empty(order, "ImportLines"), products);
  // Without new money no pay row is made and order_pay keeps the value the caller gave it.
  if (request.money_pay > 0) {
    auto pay = insert_import_order_pay(conn, session.shopId, order_id, request.type_of_money_id, request.money_pay,
                                       request.time, 2, kImportStatusCompleted, kReferImportOrder);
    if (!pay) return fail(pay.error());
    change.order_pay = std::move(*pay);
    if (auto ok = update_import_order_and_money_ids(conn, order_id, request.type_of_money_id, order); !ok) return ok;
  }
  if (auto ok = update_import_order_pays(conn, session.shopId, order_id); !ok) return ok;
  Json tracking = set_tracking_time_entry(order, kImportStatusCompleted, request.time);
  // moneyPay adds up all that counts as paid: 300 earlier, 100 now and recalled goods worth 200
  // give 600.
  Json changes = {
      {"changeStatusTime", request.time},
      {"status", kImportStatusCompleted},
      {"moneyPay", make_json_number(extras.recall_value + (number_field(order, "moneyPay") + request.money_pay))},
      {"trackingTime", tracking},
      {"metaInfo", stamp_status_actor_in_import_export(order, kImportStatusCompleted, session.ownerId)}};
  // A null pointer leaves the stored extraInfo untouched.
  if (extras.extra_info != nullptr) changes["extraInfo"] = *extras.extra_info;
  if (auto ok = update_import_order(conn, order_id, changes); !ok) return ok;
  if (auto ok = update_import_order_lines(conn, order_id, kImportStatusCompleted, request.time); !ok) return ok;
  order["trackingTime"] = std::move(tracking);
  order["status"] = kImportStatusCompleted;
  if (extras.extra_info != nullptr) order["extraInfo"] = *extras.extra_info;
  return {};
}

// Call it after the status change, with an old_status read before it. importOrder is the order as
// passed in, while moneyPay is only the money of this request.
Json build_import_status_payload(const Session& session, Json shop, const Json& order,
                                 const ImportStatusRequest& request, const Json& products, std::int64_t old_status,
                                 Json customer, const Json& classifies) {
  return Json{{"shop", std::move(shop)},
              {"importOrder", order},
              {"moneyPay", make_json_number(request.money_pay)},
              {"employeeId", session.ownerId},
              {"mapProducts", products},
              {"shopId", session.shopId},
              {"newStatus", request.new_status},
              {"oldStatus", old_status},
              {"time", request.time},
              {"typeOfMoneyId", request.type_of_money_id},
              {"customer", std::move(customer)},
              {"mapDataClassifies", classifies},
              {"contextData", request.context_data}};
}

// Expects a move that is_allowed_import_status_move accepts; another pair matches no branch,
// changes no row and still gives a payload.
Result<ImportStatusChange> change_import_order_status(DbConn& conn, const Session& session, Json& order,
                                                      const ImportStatusRequest& request, const Json& products) {
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(ApiError::not_auth());
  auto customer = find_contact_of_shop(conn, text_member(order, "contactId"), session.shopId);
  if (!customer) return fail(customer.error());
  const std::int64_t old_status = integer_field(order, "status");
  // map_data_classifies stays an empty object when an order is cancelled before receipt, since
  // that path changes no stock.
  ImportStatusChange change{Json::object(), nullptr, nullptr};
  if (old_status == kImportStatusOrdered && request.new_status == kImportStatusCompleted) {
    if (auto ok = receive_import_order(conn, session, order, request, products, change, {}); !ok) {
      return fail(ok.error());
    }
  } else if (old_status == kImportStatusOrdered && request.new_status == kImportStatusCancelled) {
    if (auto ok = write_import_order_cancelled(conn, session.ownerId, order, request.time); !ok)
      return fail(ok.error());
  } else if (old_status == kImportStatusCompleted && request.new_status == kImportStatusCancelled) {
    // Worked out before any write, so a shortage refuses the cancellation with the order still
    // unchanged.
    auto stock = stock_after_return(array_field_or_empty(order, "ImportLines"), products);
    if (!stock) return fail(stock.error());
    change.map_data_classifies = std::move(*stock);
    if (auto ok = write_import_order_cancelled(conn, session.ownerId, order, request.time); !ok)
      return fail(ok.error());
  }
  change.payload =
      build_import_status_payload(session, std::move(**shop), order, request, products, old_status,
                                  *customer ? std::move(**customer) : Json(nullptr), change.map_data_classifies);
  return change;
}

}  // namespace mirel
