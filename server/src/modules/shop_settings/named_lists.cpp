/*
 * Adds, renames and removes single entries in the lists kept in a shop's row. Each of the three
 * edits hands edit_shop_list a callback that checks the list and then changes it in place, so the
 * checks see the same entries that are about to change. Entries are found by id and labels are
 * compared without regard to case, through two helpers that treat a value that is not an array as
 * having no match.
 */
#include "modules/shop_settings/named_lists.hpp"

#include <fmt/format.h>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {
constexpr std::size_t kLabelMaxChars = 100;
}  // namespace

ApiError too_many_classifies_error() {
  return ApiError::code_message("TOO_MANY_CLASSIFIES", fmt::format("Tối đa {} mục", kShopListCap));
}

Result<std::string> read_entry_label(const Json& body) {
  const Json* label = member_of(body, "label");
  if (!is_text_up_to(label, kLabelMaxChars)) return fail_code("validate");
  return label->get<std::string>();
}

bool has_label_ignoring_case(const Json& list, std::string_view label) {
  if (!list.is_array()) return false;
  // Lowered once, outside the loop, since it stays the same for every entry.
  const std::string wanted = lower_case_full(label);
  for (const auto& entry : list) {
    const Json* existing = member_of(entry, "label");
    if (existing && existing->is_string() && lower_case_full(existing->get_ref<const std::string&>()) == wanted)
      return true;
  }
  return false;
}

std::optional<std::size_t> find_entry_by_id(const Json& list, const Json& id, std::string_view key) {
  if (!list.is_array()) return std::nullopt;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (json_values_loosely_equal(field_or_null(list[i], key), id)) return i;
  return std::nullopt;
}

Result<Json> add_labelled_entry(DbConn& conn, std::string_view shop_id, const LabelledList& list,
                                const std::string& label, const std::function<Json(const Json& list)>& make_entry) {
  return edit_shop_list(conn, shop_id, list.key, [&](Json& entries) -> Status {
    // Tested before the append: a list of 199 entries grows to 200, and one of 200 is refused.
    if (entries.size() >= kShopListCap) return fail(too_many_classifies_error());
    if (has_label_ignoring_case(entries, label)) return fail_code(std::string(list.duplicate_code));
    // make_entry sees the list before the new entry is in it, so it can derive values from the
    // existing entries.
    entries.push_back(make_entry(entries));
    return {};
  });
}

Result<Json> relabel_entry(DbConn& conn, std::string_view shop_id, const LabelledList& list, const Json& id,
                           const std::string& label, std::string_view missing_message) {
  return edit_shop_list(conn, shop_id, list.key, [&](Json& entries) -> Status {
    auto index = find_entry_by_id(entries, id);
    // This tests whether an index was found, not its value, so the first entry, at index 0, is
    // accepted.
    if (!index) return fail_message("INVALID_DATA", std::string(missing_message));
    if (has_label_ignoring_case(entries, label)) return fail_code(std::string(list.duplicate_code));
    // Only the label is replaced; the entry keeps its id, its other fields and its place.
    entries[*index]["label"] = label;
    return {};
  });
}

Result<Json> remove_entry(DbConn& conn, std::string_view shop_id, std::string_view key, const Json& id,
                          std::string_view missing_message) {
  return edit_shop_list(conn, shop_id, key, [&](Json& entries) -> Status {
    auto index = find_entry_by_id(entries, id);
    if (!index) return fail_message("INVALID_DATA", std::string(missing_message));
    // Later entries move up by one, so removing index 1 from a, b, c leaves a, c. Another entry
    // with the same id would stay.
    entries.erase(*index);
    return {};
  });
}

}  // namespace mirel
