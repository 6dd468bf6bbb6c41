/*
 * Gathers the order's texts in a fixed sequence and normalizes them in one call, keeping absent
 * values as empty optionals until then.
 */
#include "modules/orders/order_search_text.hpp"

#include <vector>

#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

std::string build_order_search_text(std::string_view code, const std::optional<std::string>& second_code,
                                    const Json& contact, OrderSearchParts parts,
                                    std::span<const std::optional<std::string>> extras) {
  std::vector<std::optional<std::string>> texts;
  texts.emplace_back(std::string(code));
  if (second_code) texts.push_back(second_code);
  texts.push_back(read_opt_string_field(contact, "phone"));
  if (parts.contactCode) texts.push_back(read_opt_string_field(contact, "contactCode"));
  if (parts.extraPhones) {
    for (std::string& phone : read_string_list(member_of(contact, "extraPhones"))) texts.emplace_back(std::move(phone));
  }
  texts.push_back(read_opt_string_field(contact, "fullName"));
  texts.insert(texts.end(), extras.begin(), extras.end());
  std::vector<std::optional<std::string_view>> views;
  views.reserve(texts.size());
  // The views point into the strings of texts, so they are built only after the last insertion: a
  // later one could move the strings and leave the views dangling. texts must also outlive the
  // normalizing call.
  for (const auto& text : texts) views.push_back(text ? std::optional<std::string_view>(*text) : std::nullopt);
  return normalize_search_text(views);
}

}  // namespace mirel
