#pragma once
// The query parameters of the two sell-order lists, read once into what the
// conditions, the order and the first-page summary need. No parameter is
// ever refused: a value that does not read takes its documented fallback.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

inline constexpr std::int64_t kSellOrderListPageSize = 20;

// A signed 64-bit decimal integer: an optional "+" or "-", then digits only,
// inside the 64-bit range; anything else (white space, a lone sign, a point,
// an exponent, a value out of range) gives none.
// The row offset of a 1-based page parameter (a missing or unreadable page,
// 1, 0 and negative pages give 0; huge pages saturate, never overflow).
std::int64_t page_param_offset(const std::string* page, std::int64_t page_size);

// A Vietnamese mobile number typed in any common form ("+84 912-345.678",
// "0084912345678", "84912345678", "(091) 234 5678") becomes the ten digits
// that begin with "0"; any other text is given back as it came (untrimmed).
std::string normalize_phone_query(std::string_view text);

// The filter object the current list applies when the request brings none.
Json default_sell_order_list_filter();

// The start of the current local day (UTC+7) as a time text.
std::string start_of_local_today();

// What both lists read from their parameters.
struct SellOrderListParams {
  std::string contact_id;                 // "" when absent (an empty text counts as absent)
  std::string search;                     // the text sought; "" when absent
  bool has_text = false;                  // the search text, trimmed, has at least two characters
  Json kind;                              // one number, or the list of kinds
  std::optional<std::int64_t> status;     // none when absent, "" or "0"; 0 for a text that is no integer
  std::string status_text;                // the parameter as sent ("" when missing)
  std::optional<std::string> sub_status;  // the parameter as sent, none when missing
  std::int64_t offset = 0;                // rows skipped; 0 is the first page
  Json filter = Json::object();           // always an object
  std::string sort_by = "time";           // the current list only
  bool sort_desc = true;                  // the current list only
  std::optional<std::string> start_time;  // the earlier list only: startTime and endTime as times
  std::optional<std::string> end_time;

  bool first_page() const { return offset == 0; }
  // The kind when it is one number, else none.
  std::optional<std::int64_t> single_kind() const;
};

// GET /sellOrder/listV34 from its parameter object (convert_query_to_json):
// the search text through normalize_phone_query; kindOfOrder defaulting to
// 1, or to [1, 2, -1] with a contactId; the filter replaced whole by a JSON
// object parameter, else the default, then `timeFilter` ({"timeLabel":
// "all"}) and `startOfToday` completed when missing or falsy.
SellOrderListParams read_sell_order_list_v34_params(const Json& params);

// GET /sellOrder/list: the search text as sent; kindOfOrder defaulting to 1,
// or to [1, 2, -1, 3] with a contactId; a filter parameter that is not a
// JSON object gives an empty object, nothing completed; no sort parameters.
SellOrderListParams read_sell_order_list_params(const Json& params);

}  // namespace mirel
