/*
 * Prepares an uploaded contact list in memory, then hands it to the bulk insert and announces the
 * result. read_import_contacts refuses the whole upload on a malformed element, drops elements
 * without a usable name, merges those that share a phone, and only then builds the search texts.
 * import_contacts expects entries that have been through those steps. The small text helpers keep
 * the order of their input, which makes the merge repeatable.
 */
#include "modules/contact/import.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "modules/events/contact.hpp"
#include "http/field_rules.hpp"
#include "modules/mod/event_bus.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxNameChars = 255;
constexpr std::size_t kMaxExtraPhoneChars = 150;
// A name joined from several elements of one upload is cut to this many
// characters once it reaches kJoinedNameLimit.
constexpr std::size_t kJoinedNameLimit = 256;
constexpr std::size_t kJoinedNameCut = 100;

const FieldRule kImportRules[] = {{.name = "contacts", .kind = FieldKind::ObjectList, .required = true}};

// An element may hold these three keys and no others; an unknown key refuses the upload. A null
// name or phone passes here, and clean_element deals with it later.
bool element_is_valid(const Json& element) {
  for (auto it = element.begin(); it != element.end(); ++it) {
    const Json& v = it.value();
    if (it.key() == "fullName" || it.key() == "phone") {
      if (!v.is_null() && !v.is_string()) return false;
    } else if (it.key() == "extraPhones") {
      if (!v.is_array()) return false;
      // clean_element reads these items as strings without testing them again, so this check has
      // to run first.
      for (const Json& phone : v)
        if (!phone.is_string() || phone.get_ref<const std::string&>().empty() ||
            utf8_to_u32(phone.get_ref<const std::string&>()).size() > kMaxExtraPhoneChars)
          return false;
    } else {
      return false;
    }
  }
  return true;
}

// The element as an entry, or none when its name is unusable.
std::optional<ImportContact> clean_element(const Json& element) {
  auto name = element.find("fullName");
  if (name == element.end() || !name->is_string()) return std::nullopt;
  const std::string& text = name->get_ref<const std::string&>();
  if (text.empty() || utf8_to_u32(text).size() > kMaxNameChars) return std::nullopt;
  ImportContact entry;
  entry.fullName = text;
  // A phone that is present but holds no digits becomes an empty text, while a missing or null one
  // stays absent. Later steps therefore test for both.
  if (auto phone = element.find("phone"); phone != element.end() && phone->is_string())
    entry.phone = phone_digits(phone->get_ref<const std::string&>());
  if (auto extra = element.find("extraPhones"); extra != element.end())
    for (const Json& item : *extra) {
      std::string digits = phone_digits(item.get_ref<const std::string&>());
      if (!digits.empty()) entry.extraPhones.push_back(std::move(digits));
    }
  return entry;
}

void join_names(std::string& name, const std::string& more) {
  name += " ";
  name += more;
  std::u32string chars = utf8_to_u32(name);
  // Names of 200 and 60 characters join to 261 and are cut to 100; a joined length of 255 is kept
  // whole. Cutting code points rather than bytes never splits a character.
  if (chars.size() >= kJoinedNameLimit) name = u32_to_utf8(std::u32string_view(chars).substr(0, kJoinedNameCut));
}

// Entries of the upload that share a phone become one, in upload order.
std::vector<ImportContact> merge_sharing_phones(std::vector<ImportContact> cleaned) {
  std::vector<ImportContact> merged;
  // Maps each phone seen so far to the position in merged of the entry that holds it. Positions
  // stay valid while the vector grows, where pointers would not.
  std::unordered_map<std::string, std::size_t> index;
  for (ImportContact& entry : cleaned) {
    std::optional<std::size_t> target;
    // The main phone is looked up before the extra ones. The test for empty matters: without it,
    // entries whose phones have no digits could all be taken for one contact.
    if (entry.phone && !entry.phone->empty() && index.contains(*entry.phone)) {
      target = index.at(*entry.phone);
    } else {
      for (const std::string& phone : entry.extraPhones)
        if (auto it = index.find(phone); it != index.end()) {
          target = it->second;
          break;
        }
    }
    // A new entry's position is the current size, because it is appended only at the end of this
    // pass.
    const std::size_t position = target.value_or(merged.size());
    if (target) {
      ImportContact& kept = merged[*target];
      const auto had = contact_phone_list(kept.phone, kept.extraPhones);
      // The main phone of the later entry joins the extra phones of the kept one, whose own main
      // phone is never replaced or filled in.
      for (const std::string& phone : contact_phone_list(entry.phone, entry.extraPhones))
        if (std::find(had.begin(), had.end(), phone) == had.end()) kept.extraPhones.push_back(phone);
      // had is a snapshot taken before the loop, so a phone repeated within the later entry is
      // added twice and removed here.
      kept.extraPhones = dedup_strings_in_order(kept.extraPhones);
      join_names(kept.fullName, entry.fullName);
    }
    // The index is filled before the entry is moved into merged, since the move leaves its phones
    // unusable. Registering the phones of joined entries too lets a third element match through a
    // phone that only the second one had.
    if (entry.phone && !entry.phone->empty()) index[*entry.phone] = position;
    for (const std::string& phone : entry.extraPhones) index[phone] = position;
    if (!target) merged.push_back(std::move(entry));
  }
  return merged;
}

}  // namespace

std::vector<std::string> dedup_strings_in_order(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  // The views point into texts, which outlives the set, so no string is copied just for the
  // lookup.
  std::unordered_set<std::string_view> seen;
  out.reserve(texts.size());
  for (const std::string& text : texts)
    if (seen.insert(text).second) out.push_back(text);
  return out;
}

std::vector<std::string> contact_phone_list(const std::optional<std::string>& phone,
                                            const std::vector<std::string>& extra_phones) {
  std::vector<std::string> out;
  out.reserve(extra_phones.size() + 1);
  if (phone && !phone->empty()) out.push_back(*phone);
  for (const std::string& extra : extra_phones)
    if (!extra.empty()) out.push_back(extra);
  return out;
}

std::string phone_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    // Everything but ASCII digits is skipped, including "+" and separators: "+84 (28) 12" becomes
    // "842812".
    if (c < '0' || c > '9') continue;
    digits.push_back(c);
    if (digits.size() == 20) break;
  }
  return digits;
}

Result<std::vector<ImportContact>> read_import_contacts(Json& body) {
  if (auto ok = trim_and_check_fields(body, kImportRules); !ok) return fail(ok.error());
  // The required rule checked above guarantees that the key exists and holds a list of objects.
  const Json& contacts = body.at("contacts");
  if (contacts.size() > kMaxImportContacts) return fail_code("validate");
  if (!std::all_of(contacts.begin(), contacts.end(), element_is_valid)) return fail_code("validate");
  std::vector<ImportContact> cleaned;
  cleaned.reserve(contacts.size());
  for (const Json& element : contacts)
    if (auto entry = clean_element(element)) cleaned.push_back(std::move(*entry));
  std::vector<ImportContact> merged = merge_sharing_phones(std::move(cleaned));
  for (ImportContact& entry : merged) {
    // Entries that were never merged may still repeat an extra phone, so every entry is cleaned
    // here.
    entry.extraPhones = dedup_strings_in_order(entry.extraPhones);
    // The search text is built after merging so that it covers the joined name and all gathered
    // phones. The parts are views into the entry, which must not change until the text is made.
    std::vector<std::optional<std::string_view>> parts = {entry.fullName};
    if (entry.phone) parts.emplace_back(*entry.phone);
    for (const std::string& phone : entry.extraPhones) parts.emplace_back(phone);
    entry.textSearch = normalize_search_text(parts);
  }
  return merged;
}

Result<Json> import_contacts(DbConn& conn, const Session& session, const std::vector<ImportContact>& entries) {
  auto created = bulk_insert_contacts(conn, session, entries);
  if (!created) return fail(created.error());
  // Raised only after the insert has succeeded, even when it created no new contact.
  emit_event(conn, session, kImportContacts, Json{{"shopId", session.shopId}, {"numberOfNewContacts", *created}});
  return Json{{"numberOfNewContacts", *created}};
}

}  // namespace mirel
