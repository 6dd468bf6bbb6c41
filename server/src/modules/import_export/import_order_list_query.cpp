/*
 * Reads the list's request parameters into an ImportOrderListQuery, using defaults for what can't
 * be read, and turns that struct into store conditions. The struct holds all the conditions need
 * besides the shop, so one request can build them twice: with the status for the page's rows,
 * without it for the counts per status. Members of the filter object are first looked at when the
 * conditions are built, not when the parameters are read.
 */
#include "modules/import_export/import_order_list_query.hpp"

#include <limits>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "modules/import_export/request_checks.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The lowest int64 stays as it is, since subtracting 1 from it would be signed overflow. Page 1
// gives index 0; page 0 gives -1, which doesn't count as the first page.
std::int64_t saturating_minus_one(std::int64_t value) {
  return value == std::numeric_limits<std::int64_t>::min() ? value : value - 1;
}

// " 2.9 " gives 2 and "abc" gives 1, while "0.5" is cut to 0 and so selects every status.
std::int64_t read_status_param(const std::string* text) {
  if (!text || text->empty()) return 1;
  auto number = parse_decimal_number(trim_unicode_whitespace(*text));
  return number ? saturating_trunc_to_i64(*number) : 1;
}

// Raw conditions of the recognised paymentStatus items, on the order's own
// columns (SQL of the code, no request text).
const char* payment_condition(const Json& item) {
  if (!item.is_string()) return nullptr;
  const std::string& name = item.get_ref<const std::string&>();
  // With netAmount 100, a moneyPay of 0 is NotYet, 40 is APart and 100 is Completed. An order with
  // both at 0 is Completed, because NotYet asks for a netAmount above 0.
  if (name == "NotYet") return "\"moneyPay\" = 0 AND \"netAmount\" > 0";
  if (name == "APart") return "\"moneyPay\" > 0 AND \"netAmount\" != \"moneyPay\"";
  if (name == "Completed") return "\"netAmount\" = \"moneyPay\"";
  return nullptr;
}

void append_filter_conditions(const Json& filter, std::vector<StoreFilter>& out) {
  if (!filter.is_object()) return;
  if (const Json* ids = nonempty_array_member(filter, "typeOfMoneyIds"))
    out.push_back(F::HasAny("typeOfMoneyIds", read_array_items(ids)));
  if (const Json* ids = nonempty_array_member(filter, "employee")) out.push_back(F::In("employeeId", read_array_items(ids)));
  if (const Json* ids = nonempty_array_member(filter, "supplierIds")) out.push_back(F::In("contactId", read_array_items(ids)));
  const Json& set_label = field_or_null(filter, "setLabel");
  // Chosen labels win over setLabel. Without them, false or the number 0 adds the condition, while
  // a missing setLabel adds none.
  if (const Json* ids = nonempty_array_member(filter, "labels")) {
    out.push_back(F::HasAny("labelIds", read_array_items(ids)));
  } else if (set_label == false || (set_label.is_number() && set_label.get<double>() == 0)) {
    out.push_back(F::Raw("\"labelIds_n\" IN (0, -1)"));
  }
  if (const Json* ids = nonempty_array_member(filter, "productIds")) out.push_back(F::HasAny("productIds", read_array_items(ids)));
  if (const Json* items = nonempty_array_member(filter, "paymentStatus")) {
    std::vector<StoreFilter> any;
    for (const Json& item : *items) {
      if (const char* sql = payment_condition(item)) any.push_back(F::Raw(sql));
    }
    out.push_back(F::Or(std::move(any)));
  }
  const Json& invoice = field_or_null(filter, "invoiceCodeStatus");
  if (invoice.is_boolean()) out.push_back(invoice.get<bool>() ? F::IsNotNull("invoiceCode") : F::IsNull("invoiceCode"));
}

}  // namespace

// Not a neutral filter: setLabel false makes a condition, so a request without a filter gets a
// narrower list than one that sends {}.
Json default_import_order_filter() {
  return {{"supplierIds", Json::array()},
          {"employee", Json::array()},
          {"paymentStatus", Json::array()},
          {"typeOfMoneyIds", Json::array()},
          {"productIds", Json::array()},
          {"labels", Json::array()},
          {"setLabel", false},
          {"invoiceCodeStatus", nullptr}};
}

ImportOrderListQuery read_import_order_list_query(const QueryParams& query) {
  ImportOrderListQuery out;
  if (const std::string* page = query.get("page")) {
    if (auto number = parse_decimal_number(*page))
      out.page_index = saturating_minus_one(saturating_trunc_to_i64(*number));
  }
  out.start_time = read_time_query_param(query, "startTime");
  out.end_time = read_time_query_param(query, "endTime");
  if (const std::string* text = query.get("textSearch")) out.text = *text;
  out.status = read_status_param(query.get("status"));
  out.filter = default_import_order_filter();
  if (const std::string* filter = query.get("filter"); filter && !filter->empty()) {
    // Parsing without exceptions marks bad text as discarded. Parsed JSON replaces the default
    // whole, with no merging; a bare null or number counts too and then adds no conditions.
    Json parsed = Json::parse(*filter, nullptr, false);
    if (!parsed.is_discarded()) out.filter = std::move(parsed);
  }
  return out;
}

std::vector<StoreFilter> build_import_order_list_filters(const std::string& shop_id, const ImportOrderListQuery& query,
                                                         bool with_status) {
  std::vector<StoreFilter> out{F::Eq("shopId", shop_id), F::Eq("kindOfOrder", kImportKind)};
  if (query.status != 0 && with_status) out.push_back(F::Eq("status", query.status));
  if (query.start_time && query.end_time) {
    // The column follows query.status even when with_status is false, so the counts cover the same
    // time range as the page.
    const FieldName column = query.status != 0 ? FieldName("changeStatusTime") : FieldName("time");
    out.push_back(F::Ge(column, *query.start_time));
    out.push_back(F::Le(column, *query.end_time));
  }
  // The length is taken in code points, so a single "đ" (two bytes) is too short. Trimming serves
  // this test alone; the search gets the text as given.
  if (utf8_to_u32(trim_unicode_whitespace(query.text)).size() >= 2) out.push_back(F::Like("textSearch", query.text));
  append_filter_conditions(query.filter, out);
  return out;
}

}  // namespace mirel
