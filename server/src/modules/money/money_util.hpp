#pragma once
// The first steps every money handler shares: the check of a request body (or
// of the object made from a query string) against the handler's fixed rule
// table, the contact lookups, the attachment of related records to a list of
// rows and the page index of the money lists. The check runs before the
// database lock; the lookups run on the connection the caller holds locked.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// What a ruled key must hold (codes fixed: 0..11). Among present, non-null
// values:
//   Number            a JSON number, or a text that trimmed reads as a decimal number
//   NonNegativeNumber the same, at least 0
//   Text, Id          a text of at least one character
//   NullableText/Id   any text (the empty one too)
//   Time              a value normalize_time_value reads
//   NotFutureTime     a value time_value_to_millis reads, before now + 10 minutes
//   Boolean           true, false, "true" or "false"
//   TextList          an array of texts (empty passes)
//   Object            a JSON object
//   OneOf             a number (as Number) equal to one of the rule's allowed values
// Null passes only NullableText and NullableId. The numeric kinds refuse
// values that are not finite ("inf", "nan" texts): an infinite amount stored
// once would spoil every running balance after it.
enum class MoneyFieldKind : std::int64_t {
  Number = 0,
  NonNegativeNumber = 1,
  Text = 2,
  NullableText = 3,
  Id = 4,
  NullableId = 5,
  Time = 6,
  NotFutureTime = 7,
  Boolean = 8,
  TextList = 9,
  Object = 10,
  OneOf = 11,
};

// One rule of a handler's static table; `allowed` is read by OneOf only.
struct MoneyFieldRule {
  MoneyFieldKind kind;
  std::span<const std::int64_t> allowed;
  std::string_view key;
  bool required;
};

// A new object of the ruled keys the body carries, in rule order, values
// copied unchanged; every other key is dropped. The first failing rule (a
// missing required key, a value of the wrong kind, or any required rule when
// the body is not an object) refuses with the code "validate".
Result<Json> validate_money_body(const Json& body, std::span<const MoneyFieldRule> rules);

// True for a value the numeric kinds accept: a finite JSON number, or a text
// that, trimmed, reads as a finite decimal number. The value in `out`.
bool read_finite_money_number(const Json& value, double& out);

// The Contacts row of the id in the shop with active true, or none (also
// when the id is not a text, without a query). Store errors pass on.
Result<std::optional<Json>> find_active_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id);
// The same whatever the contact's active flag.
Result<std::optional<Json>> find_shop_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id);

// True when the row's type, read as a whole number, is 11 or 22.
bool is_pay_book_payment(const Json& row);

// Sets `attach_key` on every row to an object of `columns` (in list order,
// null where the related record lacks one) from the record of `table` whose
// `foreign_key` equals the row's `local_key` text; null when the row's key is
// not a text or names no record. One select with an IN over the rows' keys
// serves all rows (no shop or active condition). A store error is returned
// before any row changed.
Status attach_related_records(DbConn& conn, std::vector<Json>& rows, std::string_view attach_key,
                              std::string_view table, FieldName local_key, FieldName foreign_key,
                              std::initializer_list<FieldName> columns);

// The 0-based page of a checked query: `page` read as a whole number, less
// one, at least 0; 0 when absent.
std::int64_t page_index_from_query(const Json& query);

}  // namespace mirel
