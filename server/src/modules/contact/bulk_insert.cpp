// bulk_insert_contacts: the import's entries against the shop's active
// contacts. One query loads the contacts; names, phones and codes are then
// found in hash maps, so the work grows with entries plus contacts.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "modules/contact/import.hpp"
#include "modules/contact/record.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// One stored contact as kept in memory during the import. load fills it by position, so the order
// of the fields matters. phone and extraPhones follow each merge; the note and the code are kept
// to rebuild the search text.
struct ExistingContact {
  std::string contactId;
  std::string fullName;
  std::vector<std::string> extraPhones;
  std::string contactCode;
  std::optional<std::string> phone;
  Json textNote;
};

// The new column values for one existing contact. fullName is the entry's spelling, not the stored
// one. A contact matched by several entries can have several of these, each built on the one
// before.
struct ContactPhoneUpdate {
  std::string contactId;
  std::string textSearch;
  std::string fullName;
  std::optional<std::string> phone;
  std::vector<std::string> extraPhones;
};

// Phones compare lower-cased; most are ASCII and skip the Unicode mapping.
// (The entries' phones are digits already, so their trimming is moot.)
std::string phone_key(std::string_view phone) {
  // The cast matters where char is signed: a non-ASCII byte would be negative there and pass the
  // test as ASCII.
  if (std::all_of(phone.begin(), phone.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(phone);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return out;
  }
  return lower_case_full(phone);
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Sorting a copy makes the order irrelevant: a list that merely has its phones in another order
// gives the same text and does not count as a change.
std::string sorted_joined(std::vector<std::string> phones) {
  std::sort(phones.begin(), phones.end());
  std::string joined;
  for (const std::string& phone : phones) joined += phone;
  return joined;
}

// The shop's active contacts with the three lookups over them.
class ExistingContacts {
 public:
  static Result<ExistingContacts> load(DbConn& conn, const std::string& shop_id) {
    auto rows = select_rows(conn, kContactsTable,
                            StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true)},
                                       .columns = std::vector<FieldName>{"fullName", "phone", "extraPhones",
                                                                         "contactId", "contactCode", "textNote"}});
    if (!rows) return fail(rows.error());
    ExistingContacts all;
    all.contacts.reserve(rows->size());
    for (Json& row : *rows) {
      ExistingContact c{json_text_whole_as_integer_or_undefined(member_of(row, "contactId")),
                        text_member(row, "fullName"),
                        strings_from_json_array(member_of(row, "extraPhones")),
                        text_member(row, "contactCode"),
                        std::nullopt,
                        row.value("textNote", Json())};
      // A null or non-text phone leaves c.phone unset, so contacts without a main phone stay
      // recognisable in merge_into.
      if (const Json* phone = member_of(row, "phone"); phone && phone->is_string())
        c.phone = phone->get<std::string>();
      all.add(std::move(c));
    }
    return all;
  }

  // The name and phone maps hold indexes into this vector. They stay valid because contacts are
  // only appended, during load, and never removed or reordered.
  std::vector<ExistingContact> contacts;
  std::unordered_map<std::string, std::size_t> names;
  std::unordered_map<std::string, std::size_t> phones;
  // Codes already taken; insert_new_rows adds the ones it hands out.
  std::unordered_set<std::string> codes;

  // True when a phone of the entry, main or extra, belongs to a loaded contact or was added to one
  // by an earlier merge.
  bool phone_hit(const ImportContact& entry) const {
    if (entry.phone && !entry.phone->empty() && phones.contains(phone_key(*entry.phone))) return true;
    return std::any_of(entry.extraPhones.begin(), entry.extraPhones.end(),
                       [&](const std::string& p) { return phones.contains(phone_key(p)); });
  }

  // The update of contact `c` that adds the entry's phones, if it changes
  // anything; the contact's phones in memory follow it.
  std::optional<ContactPhoneUpdate> merge_into(std::size_t c, const ImportContact& entry) {
    ExistingContact& contact = contacts[c];
    std::vector<std::string> own = dedup_strings_in_order(contact_phone_list(contact.phone, contact.extraPhones));
    // The entry's phones go in front, so the first one left becomes the main phone: a contact with
    // 0901 and an entry with 0902 give main 0902 and extra 0901.
    std::vector<std::string> merged = contact_phone_list(entry.phone, entry.extraPhones);
    for (std::string& phone : contact_phone_list(contact.phone, contact.extraPhones))
      merged.push_back(std::move(phone));
    merged = dedup_strings_in_order(merged);
    // A phone the contact already has is kept, even if the map assigns it to another contact. A
    // new phone is dropped when another contact holds it, so a merge does not spread one number
    // over two contacts.
    std::erase_if(merged, [&](const std::string& p) {
      if (contains(own, p)) return false;
      auto it = phones.find(phone_key(p));
      return it != phones.end() && it->second != c;
    });
    const bool has_main = contact.phone && !contact.phone->empty();
    // A contact with extra phones but no main one is still updated, which promotes a phone to
    // main. As merged keeps all of own, an empty merged means an empty own and returns here;
    // front() below relies on that.
    if (sorted_joined(merged) == sorted_joined(own) && (merged.empty() || has_main)) return std::nullopt;
    ContactPhoneUpdate update{contact.contactId,
                              {},
                              entry.fullName,
                              merged.front(),
                              std::vector<std::string>(merged.begin() + 1, merged.end())};
    // The stored name changes to the entry's spelling. Both share the fold key by which the
    // contact was found, so the names map needs no change.
    const Json name = entry.fullName, code = contact.contactCode, joined = join_with_spaces(merged);
    update.textSearch = build_contact_search_text({&name, &contact.textNote, &code, &joined});
    // Later entries must see this merge: one for the same contact builds on these phones, and one
    // with an unknown name but one of these phones is then skipped by phone_hit.
    contact.phone = update.phone;
    contact.extraPhones = update.extraPhones;
    for (const std::string& p : merged) phones[phone_key(p)] = c;
    return update;
  }

 private:
  void add(ExistingContact c) {
    // The index is taken before the push_back that fills it. When two contacts share a name key or
    // a phone, the one loaded last wins the map entry.
    const std::size_t at = contacts.size();
    if (!c.fullName.empty()) names[fold_name_key(c.fullName)] = at;
    if (c.phone && !c.phone->empty()) phones[phone_key(*c.phone)] = at;
    for (const std::string& p : c.extraPhones)
      if (!p.empty()) phones[phone_key(p)] = at;
    codes.insert(c.contactCode);
    contacts.push_back(std::move(c));
  }
};

// A planned new contact takes the phones of a later entry of its name key.
void merge_planned(ImportContact& row, const ImportContact& entry) {
  // The planned row's phones come first here, the reverse of merge_into, so a later entry adds
  // phones behind those already planned.
  std::vector<std::string> phones = contact_phone_list(row.phone, row.extraPhones);
  for (std::string& p : contact_phone_list(entry.phone, entry.extraPhones)) phones.push_back(std::move(p));
  phones = dedup_strings_in_order(phones);
  row.phone = phones.empty() ? std::nullopt : std::optional<std::string>(phones.front());
  // An empty list assigns the empty range from end to end, since begin() + 1 would be invalid
  // there.
  row.extraPhones.assign(phones.empty() ? phones.end() : phones.begin() + 1, phones.end());
  // The parts are views into row.fullName and phones, so neither may change until the search text
  // is built.
  std::vector<std::optional<std::string_view>> parts = {row.fullName};
  for (const std::string& p : phones) parts.emplace_back(p);
  row.textSearch = normalize_search_text(parts);
}

Result<std::int64_t> insert_new_rows(DbConn& conn, const Session& session, const std::vector<ImportContact>& rows,
                                     std::unordered_set<std::string>& codes) {
  const std::int64_t batch = get_now_millis();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ImportContact& entry = rows[i];
    // Draws again until the code is unused, then records it, so that two rows of one import cannot
    // get the same code.
    std::string code = make_short_code();
    while (codes.contains(code)) code = make_short_code();
    codes.insert(code);
    // Spreads the rows one millisecond apart in entry order, within one second: row 999 gets batch
    // + 999, and row 1000 gets the time of row 0 again.
    const Json time = format_time_millis(batch + static_cast<std::int64_t>(i % 1000)).value_or(format_now_iso());
    Json row = {{"fullName", entry.fullName},
                {"phone", entry.phone ? Json(*entry.phone) : Json(nullptr)},
                {"extraPhones", entry.extraPhones},
                {"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"contactCode", code},
                {"lengthName", contact_name_length(entry.fullName)},
                {"textSearch", normalize_search_text({entry.textSearch, code})},
                {"createdAt", time},
                {"updatedAt", time}};
    if (auto inserted = insert_row(conn, kContactsTable, row); !inserted) return fail(inserted.error());
  }
  return static_cast<std::int64_t>(rows.size());
}

// Writes in the order the merges were made. For a contact with several updates the last one
// stands, and it already holds the phones of the earlier ones.
Status write_updates(DbConn& conn, const std::vector<ContactPhoneUpdate>& updates) {
  const std::int64_t now = get_now_millis();
  for (std::size_t j = 0; j < updates.size(); ++j) {
    const ContactPhoneUpdate& u = updates[j];
    Json changes = {{"phone", u.phone ? Json(*u.phone) : Json(nullptr)},
                    {"fullName", u.fullName},
                    {"textSearch", u.textSearch},
                    {"extraPhones", u.extraPhones},
                    {"updatedAt", format_time_millis(now + static_cast<std::int64_t>(j)).value_or(format_now_iso())}};
    auto written = update_rows(conn, kContactsTable, changes, {StoreFilter::Eq("contactId", u.contactId)});
    if (!written) return fail(written.error());
  }
  return {};
}

}  // namespace

// Decides per entry, in this order: a known name merges its phones into that contact, a known
// phone drops the entry, a name already planned merges into the planned row, and anything else
// becomes a new row. Nothing is written until all entries are sorted out. A failed write returns
// at once, without undoing earlier ones here.
Result<std::int64_t> bulk_insert_contacts(DbConn& conn, const Session& session,
                                          const std::vector<ImportContact>& entries) {
  auto existing = ExistingContacts::load(conn, session.shopId);
  if (!existing) return fail(existing.error());
  std::vector<ImportContact> planned;
  std::unordered_map<std::string, std::size_t> planned_names;
  std::vector<ContactPhoneUpdate> updates;
  for (const ImportContact& entry : entries) {
    std::string key = fold_name_key(entry.fullName);
    // The name is tried before the phone, so an entry naming a known contact is merged even when
    // its phone belongs to someone else; merge_into then leaves that phone out.
    if (auto named = existing->names.find(key); named != existing->names.end()) {
      if (auto update = existing->merge_into(named->second, entry)) updates.push_back(std::move(*update));
    } else if (existing->phone_hit(entry)) {
      continue;
    } else if (auto same = planned_names.find(key); same != planned_names.end()) {
      merge_planned(planned[same->second], entry);
    } else {
      // planned.size() is the index the row gets from the push_back below, so the two lines must
      // keep this order.
      planned_names.emplace(std::move(key), planned.size());
      planned.push_back(entry);
    }
  }
  auto created = insert_new_rows(conn, session, planned, existing->codes);
  if (!created) return fail(created.error());
  if (auto written = write_updates(conn, updates); !written) return fail(written.error());
  // Counts new contacts only; merged and skipped entries are not included.
  return *created;
}

}  // namespace mirel
