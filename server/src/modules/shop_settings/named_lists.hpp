#pragma once
// The named lists of the Shops row that the settings screens grow one entry
// at a time (commission schemes, price lists, campaigns, classify lists):
// their cap, their label rule, finding an entry by id, and the add, relabel
// and remove steps that commission schemes and price lists share. Every step
// runs under the caller's database lock and transaction.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Most entries such a list takes; creating beyond it is refused.
inline constexpr std::size_t kShopListCap = 200;

// TOO_MANY_CLASSIFIES with "Tối đa 200 mục".
ApiError too_many_classifies_error();

// The body's `label`: a text of at most 100 characters (code points), sent
// as is (not trimmed, may be empty); anything else gives "validate".
Result<std::string> read_entry_label(const Json& body);

// True when an entry's text `label` equals `label` after full Unicode
// lower-casing of both (nothing trimmed, no normalisation).
bool has_label_ignoring_case(const Json& list, std::string_view label);

// Index of the first object entry whose `key` (null when missing) is loosely
// equal to `id` (json_values_loosely_equal).
std::optional<std::size_t> find_entry_by_id(const Json& list, const Json& id, std::string_view key = "id");

// How a labelled list answers its refusals.
struct LabelledList {
  std::string_view key;             // the Shops column
  std::string_view duplicate_code;  // a label used already
};

// Appends make_entry(list) to the list: TOO_MANY_CLASSIFIES when it holds
// kShopListCap entries, the list's duplicate code when the label is used.
// Gives the list as written.
Result<Json> add_labelled_entry(DbConn& conn, std::string_view shop_id, const LabelledList& list,
                                const std::string& label, const std::function<Json(const Json& list)>& make_entry);
// Gives the entry of `id` the new label: INVALID_DATA `missing_message` when
// no entry has the id, the duplicate code when the label is used.
Result<Json> relabel_entry(DbConn& conn, std::string_view shop_id, const LabelledList& list, const Json& id,
                           const std::string& label, std::string_view missing_message);
// Takes the entry of `id` out: INVALID_DATA `missing_message` when no entry
// has the id.
Result<Json> remove_entry(DbConn& conn, std::string_view shop_id, std::string_view key, const Json& id,
                          std::string_view missing_message);

}  // namespace mirel
