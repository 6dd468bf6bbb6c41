/*
 * Normalises the birthdays of a contact body by reading each text to a date and writing it back in
 * one form. The new list is built aside and replaces the old one only after the last element has
 * been read, so a refusal leaves the body untouched.
 */
#include "modules/contact/birthdays.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "text/birthday_text.hpp"

namespace mirel {

namespace {

constexpr const char* kBirthdayMessage = "Sinh nhật không hợp lệ. Định dạng hợp lệ: DD/MM hoặc DD/MM/YYYY";

// The written form of one birthday, or none when it does not read.
std::optional<std::string> read_birthday(const Json& element) {
  if (!element.is_string()) return std::nullopt;
  const std::optional<BirthdayDate> date = read_birthday_text(element.get_ref<const std::string&>());
  if (!date) return std::nullopt;
  return birthday_text(*date);
}

}  // namespace

Status normalize_birthdays(Json& body) {
  if (!body.is_object()) return {};
  auto it = body.find("birthdays");
  if (it == body.end() || it->is_null()) return {};
  if (!it->is_array()) return fail(make_invalid_data_error(kBirthdayMessage));
  Json written = Json::array();
  for (const Json& element : *it) {
    auto text = read_birthday(element);
    if (!text) return fail(make_invalid_data_error(kBirthdayMessage));
    // Compared in written form, so "5/7" and "05/07" count as one, and the first keeps its place.
    if (std::find(written.begin(), written.end(), Json(*text)) == written.end()) written.push_back(*text);
  }
  *it = std::move(written);
  return {};
}

}  // namespace mirel
