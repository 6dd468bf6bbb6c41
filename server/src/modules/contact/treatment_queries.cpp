/*
 * Answers questions about a customer's courses (one in detail, the full history, those still
 * usable) and sets the remaining uses by hand. Course rows are read within the session's shop,
 * then completed in code with their product and, except in the history, their items. The detail
 * treats a course whose product is gone as an error, while the two lists leave it out. The manual
 * change starts by building the same detail, which confirms that the course belongs to the shop
 * and customer and supplies the current counts.
 */
#include "modules/contact/treatment_queries.hpp"

#include <map>

#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/treatment.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// Returned both when the course is not found and when its product is gone, so the client sees no
// difference between the two.
constexpr const char* kNoTreatment = "Phiếu điều trị không tồn tại";

// The order lines that used a course: only lines still stored, of orders of
// this shop and customer, whose product still exists.
constexpr std::string_view kUseRecordsSql =
    "SELECT s.\"time\", s.\"optionOrderCode\", s.\"orderCode\", s.\"orderId\", l.\"quantity\", l.\"productId\","
    " p.\"productName\" FROM \"SellOrders\" s JOIN \"SellLines\" l ON s.\"orderId\" = l.\"orderId\""
    " JOIN \"Products\" p ON l.\"productId\" = p.\"productId\" WHERE s.\"shopId\" = ?1 AND s.\"contactId\" = ?2"
    " AND l.\"orderLineId\" IN (SELECT value FROM json_each(?3)) ORDER BY s.\"time\" DESC NULLS FIRST";

// mapRemains is not required; change_treatment_remain accepts a body without it. When present it
// has to be an object, because its keys are read as item product ids.
const FieldRule kChangeRemainRules[] = {
    {.name = "customerId", .kind = FieldKind::Uuid, .required = true},
    {.name = "ctId", .kind = FieldKind::Uuid, .required = true},
    {.name = "mapRemains", .kind = FieldKind::Object},
};

Result<std::optional<Json>> product_by_id(DbConn& conn, const Json& row, std::string_view key) {
  return select_row_by_pk(conn, "Products", text_member(row, key));
}

Result<Json> use_records(DbConn& conn, std::string_view shop_id, std::string_view customer_id,
                         const std::vector<std::string>& line_ids) {
  auto st = conn.prepare(kUseRecordsSql);
  if (!st) return fail(st.error());
  // The line ids travel as one JSON array in a single parameter, which json_each unpacks, so the
  // statement text is the same for one id or many.
  st->bind(1, shop_id).bind(2, customer_id).bind(3, dump_json(Json(line_ids)));
  Json records = Json::array();
  // These names follow the column order of kUseRecordsSql. A change to the SELECT list has to be
  // repeated here, in the loop's bound of 7 and in index 4, the quantity, which is the one column
  // read as a number.
  static constexpr const char* kNames[] = {"time",     "optionOrderCode", "orderCode",  "orderId",
                                           "quantity", "productId",       "productName"};
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return records;
    Json record = Json::object();
    for (int i = 0; i < 7; ++i) {
      if (st->is_null(i))
        record[kNames[i]] = nullptr;
      else
        record[kNames[i]] = i == 4 ? make_json_number(st->real(i)) : Json(st->text(i));
    }
    records.push_back(std::move(record));
  }
}

Result<std::vector<Json>> items_of(DbConn& conn, const Json& course_id) {
  return select_rows(conn, kTreatmentItemsTable, StoreQuery{.filters = {F::Eq("ctId", course_id)}});
}

// Removes a key by moving the object's last member into its place.
void swap_remove_key(Json& object, std::string_view key) {
  std::vector<std::pair<std::string, Json>> members;
  for (auto it = object.begin(); it != object.end(); ++it) members.emplace_back(it.key(), std::move(it.value()));
  auto at = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
  if (at == members.end()) return;
  // Removing b from {a, b, c, d} gives {a, d, c}. When the key is already the last member there is
  // nothing to fill, and the check avoids moving a value onto itself.
  if (at != members.end() - 1) *at = std::move(members.back());
  members.pop_back();
  object = Json::object();
  for (auto& [k, v] : members) object[k] = std::move(v);
}

// An empty result tells available_treatments to leave the course out: its product is gone or it
// has no item rows.
Result<std::optional<Json>> available_entry(DbConn& conn, const Json& course) {
  auto product = product_by_id(conn, course, "treatmentId");
  if (!product) return fail(product.error());
  if (!*product) return std::optional<Json>();
  auto items = items_of(conn, course.value("ctId", Json()));
  if (!items) return fail(items.error());
  if (items->empty()) return std::optional<Json>();
  // Later objects win on a shared name, so a price in the Products row replaces the price paid for
  // the course. The treatmentName is set after the merge so that nothing overwrites it.
  Json entry = merge_json_objects({&course, &items->front(), &**product});
  entry["treatmentName"] = clone_field_value(**product, "productName");
  // These three came from the first item alone and would mislead at the top level, as `items`
  // lists them for each service. The first item's other columns, such as itemUsedQuantity and
  // itemPrice, stay on the entry.
  for (std::string_view key : {"itemProductId", "itemRemain", "itemQuantity"}) swap_remove_key(entry, key);
  Json listed = Json::array();
  for (const Json& item : *items) {
    auto service = product_by_id(conn, item, "itemProductId");
    if (!service) return fail(service.error());
    // An item whose service no longer exists is still listed, with a null Product;
    // build_treatment_detail drops such an item instead.
    listed.push_back({{"itemProductId", item.value("itemProductId", Json())},
                      {"itemRemain", item.value("itemRemain", Json())},
                      {"itemQuantity", item.value("itemQuantity", Json())},
                      {"Product", *service ? **service : Json(nullptr)}});
  }
  entry["items"] = std::move(listed);
  return std::optional<Json>(std::move(entry));
}

// The shop and customer filters are put in here, so callers can narrow the selection with `extra`
// but cannot widen it.
Result<std::vector<Json>> select_customer_treatments(DbConn& conn, std::string_view shop_id,
                                                     std::string_view customer_id, std::vector<StoreFilter> extra,
                                                     bool descending) {
  std::vector<StoreFilter> filters = {F::Eq("shopId", std::string(shop_id)),
                                      F::Eq("customerId", std::string(customer_id))};
  for (StoreFilter& f : extra) filters.push_back(std::move(f));
  return select_rows(conn, kTreatmentsTable,
                     StoreQuery{.filters = std::move(filters), .order = {{"createdAt", descending}}});
}

}  // namespace

// Null pointers and non-objects are skipped, and a name found in several objects keeps the value
// of the last one. The sources are copied from, not changed.
Json merge_json_objects(std::initializer_list<const Json*> objects) {
  Json merged = Json::object();
  for (const Json* object : objects)
    if (object && object->is_object())
      for (auto it = object->begin(); it != object->end(); ++it) merged[it.key()] = it.value();
  return merged;
}

// Values come back in the order of `names`, which matters because the handlers here pick their ids
// by position. One missing or malformed value fails the whole read.
Result<std::vector<std::string>> read_uuid_query_params(const QueryParams& query,
                                                        std::span<const std::string_view> names) {
  std::vector<std::string> values;
  for (std::string_view name : names) {
    const std::string* value = query.get(std::string(name));
    if (!value || !is_uuid_text(*value)) return fail_code("validate");
    values.push_back(*value);
  }
  return values;
}

Result<Json> build_treatment_detail(DbConn& conn, std::string_view customer_id, std::string_view course_id,
                                    std::string_view shop_id) {
  auto course = find_treatment_of_customer(conn, course_id, shop_id, customer_id);
  if (!course) return fail(course.error());
  if (!*course) return fail(make_invalid_data_error(kNoTreatment));
  auto product = product_by_id(conn, **course, "treatmentId");
  if (!product) return fail(product.error());
  if (!*product) return fail(make_invalid_data_error(kNoTreatment));
  // A copy, since usedLineIds is still read from the course row further down.
  Json detail = **course;
  detail["treatmentName"] = clone_field_value(**product, "productName");
  auto items = items_of(conn, std::string(course_id));
  if (!items) return fail(items.error());
  Json listed = Json::array();
  for (Json& item : *items) {
    auto service = product_by_id(conn, item, "itemProductId");
    if (!service) return fail(service.error());
    // Leaving the item out also affects change_treatment_remain, which knows just the items listed
    // here and rejects a change to one that is absent.
    if (!*service) continue;
    item["productName"] = clone_field_value(**service, "productName");
    listed.push_back(std::move(item));
  }
  detail["items"] = std::move(listed);
  auto line_ids = strings_from_json_array(member_of(**course, "usedLineIds"));
  // A course without booked lines gets an empty history and saves the query.
  if (line_ids.empty()) {
    detail["recordsHistory"] = Json::array();
    return detail;
  }
  auto records = use_records(conn, shop_id, customer_id, line_ids);
  if (!records) return fail(records.error());
  detail["recordsHistory"] = std::move(*records);
  return detail;
}

// Expects the customer id first and the course id second.
Result<Json> treatment_detail(DbConn& conn, const Session& session, const std::vector<std::string>& ids) {
  auto detail = build_treatment_detail(conn, ids.at(0), ids.at(1), session.shopId);
  if (!detail) return fail(detail.error());
  return Json{{"treatment", std::move(*detail)}};
}

// Lists courses newest first, whatever their status or remaining uses. As in available_entry, the
// product's fields override the course's on a shared name.
Result<Json> treatment_history(DbConn& conn, const Session& session, const std::vector<std::string>& ids) {
  auto courses = select_customer_treatments(conn, session.shopId, ids.at(0), {}, true);
  if (!courses) return fail(courses.error());
  Json entries = Json::array();
  for (const Json& course : *courses) {
    auto product = product_by_id(conn, course, "treatmentId");
    if (!product) return fail(product.error());
    if (!*product) continue;
    Json entry = merge_json_objects({&course, &**product});
    entry["treatmentName"] = clone_field_value(**product, "productName");
    entries.push_back(std::move(entry));
  }
  return Json{{"treatments", std::move(entries)}};
}

// Takes active courses with uses left, oldest first, the opposite direction to treatment_history.
Result<Json> available_treatments(DbConn& conn, const Session& session, const std::vector<std::string>& ids) {
  auto courses = select_customer_treatments(conn, session.shopId, ids.at(0),
                                            {F::Eq("status", "active"), F::Gt("remain", 0)}, false);
  if (!courses) return fail(courses.error());
  Json entries = Json::array();
  for (const Json& course : *courses) {
    auto entry = available_entry(conn, course);
    if (!entry) return fail(entry.error());
    if (*entry) entries.push_back(std::move(**entry));
  }
  return Json{{"treatments", std::move(entries)}};
}

// The body is checked and trimmed in place and then moved out, so the caller should go on with the
// result and not with the argument.
Result<Json> check_change_remain_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kChangeRemainRules); !ok) return fail(ok.error());
  return std::move(body);
}

// Each value in mapRemains is the new number of uses left for an item, not a difference. The
// usedLineIds list is not touched, so a manual change leaves no trace in recordsHistory.
Result<Json> change_treatment_remain(DbConn& conn, const Session& session, const Json& body) {
  const std::string customer_id = json_text_whole_as_integer_or_undefined(member_of(body, "customerId"));
  const std::string course_id = json_text_whole_as_integer_or_undefined(member_of(body, "ctId"));
  auto detail = build_treatment_detail(conn, customer_id, course_id, session.shopId);
  if (!detail) return fail(detail.error());
  // Counts come from the detail read once above. That is enough because an object's keys are
  // unique, so an item is adjusted at most once per call.
  std::map<std::string, Json> items;
  for (const Json& item : detail->at("items"))
    items[json_text_whole_as_integer_or_undefined(member_of(item, "itemProductId"))] = item;
  const Json* remains = member_of(body, "mapRemains");
  if (!remains) return Json::object();
  for (auto it = remains->begin(); it != remains->end(); ++it) {
    auto item = items.find(it.key());
    // An id that is not among the course's listed items ends the call with an error, unlike a
    // number out of range, which is passed over below.
    if (item == items.end()) return fail(make_invalid_data_error());
    const double wanted = read_json_f64(it.value());
    const double left = number_field(item->second, "itemRemain");
    const double bought = number_field(item->second, "itemQuantity");
    // Accepts 0 up to the bought quantity, both included: for 10 bought, 12 or -1 is skipped and
    // the other items still go through. Written as a negated range so that NaN, which fails both
    // comparisons, is skipped too.
    if (!(wanted >= 0 && wanted <= bought)) continue;
    // Turns the wanted number into a step. From 6 left to 4 wanted, itemRemain moves by -2 and
    // itemUsedQuantity by +2, and the course's totals below move by the same amounts, so they stay
    // in line with the items. Raising the number reverses the signs.
    auto moved = increment_columns(conn, kTreatmentItemsTable,
                                   {{"itemRemain", wanted - left}, {"itemUsedQuantity", left - wanted}},
                                   {F::Eq("ctId", course_id), F::Eq("itemProductId", it.key())});
    if (!moved) return fail(moved.error());
    auto totals =
        increment_columns(conn, kTreatmentsTable, {{"quantityUsed", left - wanted}, {"remain", wanted - left}},
                          {F::Eq("ctId", course_id)});
    if (!totals) return fail(totals.error());
  }
  return Json::object();
}

}  // namespace mirel
