#pragma once
// The contact record (table Contacts): the lookups of one contact, its search
// text, its name length and its unique code. Its members are read through
// text/json_fields.hpp.
//
// Every function that takes a connection runs under the caller's database
// lock and inside the caller's transaction, if any; none takes either.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

inline constexpr std::string_view kContactsTable = "Contacts";

// ---- values ----

// The text of an object's contactId (json_text_whole_as_integer_or_undefined:
// a missing member gives "undefined").
std::string contact_id_text(const Json& object);
// The code an order is shown under: its optionOrderCode when truthy, else
// its orderCode, as json_text_whole_as_integer_or_undefined writes them
// ("undefined" for a missing code or an order that is no object).
std::string order_display_code_text(const Json& order);

// The texts joined by one space.
std::string join_with_spaces(const std::vector<std::string>& texts);
// The number of characters of the name trimmed of white space, at least 1.
std::int64_t contact_name_length(std::string_view name);
// The walk-in customer is the contact whose id is the shop's id.
inline bool is_walk_in_customer(const Session& session, std::string_view contact_id) {
  return contact_id == session.shopId;
}

// The search text of a contact: the texts of the present, non-null values
// (json_text_whole_as_integer_or_undefined), in order, through normalize_search_text.
// A null pointer stands for an absent value.
std::string build_contact_search_text(std::initializer_list<const Json*> values);
// The contact's five search values: phone, full name, note, the extra phones'
// texts joined by one space (none when the list is absent or null), code;
// each read from `record`.
std::string contact_search_text_of(const Json& record);

// ---- lookups and writes ----

// Keeps, in each object value of a field the Contacts model stores as
// columns (address, socialNetwork, taxInfo), only the declared keys: a
// contact stores no other member of them.
void drop_undeclared_members(Json& record);

// The 35 columns every contact screen reads, then each extra name not yet
// listed, in order.
std::vector<FieldName> contact_columns_plus(std::span<const FieldName> extra);

// The active contact of the shop with this id (all fields, or the columns
// given), or none.
Result<std::optional<Json>> load_active_contact(DbConn& conn, std::string_view contact_id, std::string_view shop_id,
                                                std::optional<std::vector<FieldName>> columns = std::nullopt);
// The contact with this id whatever its shop or state, all fields, or none.
Result<std::optional<Json>> find_contact_by_id_only(DbConn& conn, std::string_view contact_id);
// Writes the changes to the contact with this id (no shop or state
// condition); updatedAt is stamped unless given. No key writes nothing and
// gives 0. Gives the number of rows changed.
Result<std::int64_t> update_contact_by_id(DbConn& conn, std::string_view contact_id, const Json& changes);

// A make_short_code code that no active contact of the shop holds; draws
// until one is free.
Result<std::string> generate_unique_contact_code(DbConn& conn, std::string_view shop_id);

}  // namespace mirel
