/*
 * Turns JSON values into the text that money entries show and are searched by. Everything rests on
 * one conversion from value to text: the search text joins its results after dropping blank
 * values, and the order code and the cash-entry note insert them into their own wording. Nothing
 * here reads the store or keeps state, so the same input gives the same text.
 */
#include "modules/money/display_text.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

std::string value_to_display_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "undefined";
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return json_number_text_for_display(value);
    default:
      return dump_json(value);
  }
}

std::string search_text_of_values(std::span<const Json> values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  std::vector<bool> present;
  for (const Json& value : values) {
    // Only null and the empty string are absent; 0 and false stay searchable as "0" and "false".
    const bool absent = value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
    present.push_back(!absent);
    texts.push_back(absent ? std::string() : value_to_display_text(value));
  }
  // The parts are views into `texts`, so that vector must stay unchanged until the normalization
  // below has returned.
  std::vector<std::optional<std::string_view>> parts;
  for (std::size_t i = 0; i < texts.size(); ++i)
    parts.push_back(present[i] ? std::optional<std::string_view>(texts[i]) : std::nullopt);
  return normalize_search_text(std::span<const std::optional<std::string_view>>(parts));
}

std::string search_text_of_values(std::initializer_list<Json> values) {
  return search_text_of_values(std::span<const Json>(values.begin(), values.size()));
}

std::string prefix_with_value_text(std::string_view text, const Json& value) {
  if (!is_value_truthy(value)) return std::string(text);
  return value_to_display_text(value) + std::string(text);
}

std::string order_code_text(const Json& order) {
  const Json& option = field_or_null(order, "optionOrderCode");
  return value_to_display_text(is_value_truthy(option) ? option : field_or_null(order, "orderCode"));
}

std::optional<std::string> describe_pay_book_cash_entry(std::int64_t type, const Json& name, const Json& note) {
  // A missing name does not stop the note: null shows as "undefined".
  const std::string who = value_to_display_text(name);
  std::string text;
  switch (type) {
    case kShopOwesContact:
      text = fmt::format("Mượn nợ từ {}", who);
      break;
    case kContactOwesShop:
      text = fmt::format("Cho {} nợ", who);
      break;
    case kShopPaysContact:
      text = fmt::format("Trả nợ cho {}", who);
      break;
    case kContactPaysShop:
      text = fmt::format("{} trả nợ", who);
      break;
    default:
      return std::nullopt;
  }
  if (note.is_string()) {
    // The trimmed view points into the note itself. For type 2, the name An and the note " abc "
    // give "Cho An nợ (abc)"; a note of spaces adds no brackets.
    std::string_view trimmed = trim_unicode_whitespace(note.get_ref<const std::string&>());
    if (!trimmed.empty()) text = fmt::format("{} ({})", text, trimmed);
  }
  return text;
}

}  // namespace mirel
