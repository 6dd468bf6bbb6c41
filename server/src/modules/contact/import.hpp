#pragma once
// POST /contact/import: up to 10,000 contacts (name, phone, extra phones) in
// one request and one transaction. The upload is cleaned and merged before
// the database lock is taken; bulk_insert_contacts then matches it against
// the shop's active contacts in hash maps (one query loads them all).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::size_t kMaxImportContacts = 10000;

// One kept element of the upload after clean-up.
struct ImportContact {
  std::string fullName;                  // as sent
  std::vector<std::string> extraPhones;  // digits of each, empty ones left out
  std::string textSearch;
  std::optional<std::string> phone;  // digits; absent when missing or null
};

// The body check and the work that needs no data: `contacts` (a list of
// objects, at most 10,000, each with only fullName (text or null), phone
// (text or null) and extraPhones (non-empty texts of at most 150
// characters)), else "validate"; elements without a name of 1 to 255
// characters are skipped; phones are reduced to their digits; elements
// sharing a phone become one (names joined by a space, cut to 100 characters
// at 256 or more; the new phones added); each gets its search text.
Result<std::vector<ImportContact>> read_import_contacts(Json& body);

// Writes the entries into the shop: an entry whose name key matches an active
// contact adds its phones to that contact (phones of other contacts left
// out); otherwise an entry sharing a phone with an active contact is
// dropped; otherwise entries of one name key become one new contact with a
// new code. Gives the number of new contacts. Runs under the caller's lock
// and transaction.
Result<std::int64_t> bulk_insert_contacts(DbConn& conn, const Session& session,
                                          const std::vector<ImportContact>& entries);

// bulk_insert_contacts, then Import_Contacts {shopId, numberOfNewContacts}.
// Gives {numberOfNewContacts}.
Result<Json> import_contacts(DbConn& conn, const Session& session, const std::vector<ImportContact>& entries);

// The first occurrence of each text (bytes compared), in order.
std::vector<std::string> dedup_strings_in_order(const std::vector<std::string>& texts);
// The phone (when present) then the extra phones, empty texts left out.
std::vector<std::string> contact_phone_list(const std::optional<std::string>& phone,
                                            const std::vector<std::string>& extra_phones);
// The ASCII digits of the text, at most 20.
std::string phone_digits(std::string_view text);

}  // namespace mirel
