/*
 * Turns the parameter object of a sell-order list request into one SellOrderListParams. Both
 * readers start from read_common_params, which fills the contact, status, sub-status and row
 * offset, and then add their own search text, kind default and filter. The contact has to be read
 * before the kind, because a non-empty contact widens the default kinds. A value that does not
 * read takes a fallback, so the readers return a plain struct and no error.
 */
#include "modules/orders/list_params.hpp"

#include <charconv>

#include "base/json_text.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {


// Also true for an empty text, so normalize_phone_query checks the length beside each call.
bool is_ascii_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An integer parameter: none when missing or empty; the integer, else the
// fallback for a text that is no integer.
std::optional<std::int64_t> integer_param(const std::optional<std::string>& text, std::int64_t fallback) {
  if (!text || text->empty()) return std::nullopt;
  return parse_signed_integer_text(*text).value_or(fallback);
}

// The filter parameter when it holds a JSON object, else none.
std::optional<Json> filter_object_param(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = parse_json_text(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// What both routes read alike; the search text, the kind's default and the
// filter are the routes' own.
SellOrderListParams read_common_params(const Json& params) {
  SellOrderListParams out;
  out.contact_id = read_string_field(params, "contactId");
  out.status_text = read_string_field(params, "statusOfOrder");
  // The text "0" leaves the status unset, as does an empty one, while "abc" sets it to 0;
  // status_text keeps what was sent, so the cases can still be told apart.
  if (out.status_text != "0") out.status = integer_param(out.status_text, 0);
  out.sub_status = read_opt_string_field(params, "subStatus");
  const std::optional<std::string> page = read_opt_string_field(params, "page");
  out.offset = page_param_offset(page ? &*page : nullptr, kSellOrderListPageSize);
  return out;
}

// The kind parameter: an integer (1 for a text that is no integer), else
// the route's default list with a contact, else 1.
Json kind_param(const Json& params, bool with_contact, const Json& contact_kinds) {
  // A text such as "abc" settles the kind as 1 even with a contact; just a missing or empty
  // parameter reaches the route's default.
  if (auto kind = integer_param(read_opt_string_field(params, "kindOfOrder"), 1)) return *kind;
  return with_contact ? contact_kinds : Json(1);
}

void set_search(SellOrderListParams& out, std::string search) {
  // The length is counted in code points, not bytes, so a lone "ơ" (two bytes) is too short, and
  // so is " a ". The text itself is kept untrimmed, and it is measured before the move takes it
  // away.
  out.has_text = utf8_to_u32(trim_unicode_whitespace(search)).size() >= 2;
  out.search = std::move(search);
}

}  // namespace

std::int64_t page_param_offset(const std::string* page, std::int64_t page_size) {
  if (!page) return 0;
  auto number = parse_signed_integer_text(*page);
  return number ? saturating_page_number_offset(*number, page_size) : 0;
}

std::string normalize_phone_query(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::string(text);
  std::string c;
  for (char ch : trimmed)
    if (ch != ' ' && ch != '(' && ch != ')' && ch != '-' && ch != '.') c += ch;
  // Rewriting the "0084" form lets the "+84" branch below handle both: "0084912345678" becomes
  // "+84912345678", the nine digits after the prefix are kept, and the result is "0912345678".
  if (c.size() >= 4 && c.starts_with("0084")) c = "+84" + c.substr(4);
  if (c.starts_with("+84")) {
    const std::string_view rest = std::string_view(c).substr(3);
    return rest.size() == 9 && is_ascii_digits(rest) ? "0" + std::string(rest) : std::string(text);
  }
  if (c.starts_with("84") && c.size() == 11 && is_ascii_digits(std::string_view(c).substr(2))) return "0" + c.substr(2);
  if (c.size() == 10 && c.front() == '0' && is_ascii_digits(c)) return c;
  return std::string(text);
}

Json default_sell_order_list_filter() {
  return {{"employee", Json::array()},
          {"paymentMethod", Json::array()},
          {"paymentStatus", Json::array()},
          {"source", Json::array()},
          {"typeOfMoneyIds", Json::array()},
          {"timeType", "created"},
          {"timeFilter", {{"timeLabel", "all"}}},
          {"orderType", Json::array()},
          {"appointmentStatus", Json::array()},
          {"setLabel", nullptr},
          {"labels", Json::array()},
          {"setOffer", nullptr},
          {"offerValues", Json::array()},
          {"productIds", Json::array()},
          {"einvoiceStatus", Json::array()}};
}

std::string start_of_local_today() {
  const std::int64_t now = get_now_millis();
  // At 18:30 UTC the local time is 01:30 of the next day, so into_day is 90 minutes and the result
  // is 17:00 UTC, which is local midnight.
  std::int64_t into_day = (now + kLocalOffsetMillis) % kDayMillis;
  if (into_day < 0) into_day += kDayMillis;
  return format_time_millis(now - into_day).value_or("1970-01-01T00:00:00.000Z");
}

std::optional<std::int64_t> SellOrderListParams::single_kind() const {
  if (!kind.is_number_integer()) return std::nullopt;
  return kind.get<std::int64_t>();
}

SellOrderListParams read_sell_order_list_v34_params(const Json& params) {
  SellOrderListParams out = read_common_params(params);
  set_search(out, normalize_phone_query(read_string_field(params, "textSearch")));
  out.kind = kind_param(params, !out.contact_id.empty(), Json::array({1, 2, -1}));
  // A filter that was sent is not merged with the default: {"source": [1]} stays without
  // "employee" and the rest, and gains just the two time entries below.
  out.filter = filter_object_param(read_opt_string_field(params, "filter")).value_or(default_sell_order_list_filter());
  if (!truthy_field(out.filter, "timeFilter")) out.filter["timeFilter"] = {{"timeLabel", "all"}};
  if (!truthy_field(out.filter, "startOfToday")) out.filter["startOfToday"] = start_of_local_today();
  if (auto sort_by = read_opt_string_field(params, "sortBy")) out.sort_by = std::move(*sort_by);
  // Without the parameter the order stays descending; a text other than "desc" in any letter case,
  // such as "down", makes it ascending.
  if (auto sort_type = read_opt_string_field(params, "sortType"))
    out.sort_desc = lower_case_full(*sort_type) == "desc";  // no other letter lower-cases to d, e, s or c
  return out;
}

SellOrderListParams read_sell_order_list_params(const Json& params) {
  SellOrderListParams out = read_common_params(params);
  set_search(out, read_string_field(params, "textSearch"));
  out.kind = kind_param(params, !out.contact_id.empty(), Json::array({1, 2, -1, 3}));
  out.filter = filter_object_param(read_opt_string_field(params, "filter")).value_or(Json::object());
  out.start_time = normalize_time_value(field_or_null(params, "startTime"));
  out.end_time = normalize_time_value(field_or_null(params, "endTime"));
  return out;
}

}  // namespace mirel
