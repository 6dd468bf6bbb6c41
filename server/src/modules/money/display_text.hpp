#pragma once
// Values as the money books show them in notes and search texts.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// null -> "undefined"; a whole number below 1e21 in magnitude -> its 64-bit
// integer digits (saturating); any other number -> the shortest decimal text
// that reads back to the same double, never with an exponent (1e-7 ->
// "0.0000001"); a string -> itself; true/false -> "true"/"false"; a list or
// object -> its compact JSON.
std::string value_to_display_text(const Json& value);

// The textSearch of a book entry: each value that is neither null nor the
// empty string as value_to_display_text shows it, in order, through
// normalize_search_text.
std::string search_text_of_values(std::span<const Json> values);
std::string search_text_of_values(std::initializer_list<Json> values);

// The value's display text immediately followed by `text` when the value is
// truthy, else `text` alone.
std::string prefix_with_value_text(std::string_view text, const Json& value);

// The code an order is shown by: its optionOrderCode when truthy, else its
// orderCode ("undefined" when missing). One rule under the three names the
// cash book, the pay book and the goods-debt book use.
std::string order_code_text(const Json& order);
inline constexpr auto& order_code_for_cash_book = order_code_text;
inline constexpr auto& order_code_for_pay_book = order_code_text;
inline constexpr auto& order_code_for_debt_goods = order_code_text;

// The cash-book note of a pay-book entry of `type` for the contact's name:
// 1 "Mượn nợ từ {}", 2 "Cho {} nợ", 11 "Trả nợ cho {}", 22 "{} trả nợ"; none
// for any other type. A note string with text after trimming is appended as
// "{} ({})".
std::optional<std::string> describe_pay_book_cash_entry(std::int64_t type, const Json& name, const Json& note);

}  // namespace mirel
