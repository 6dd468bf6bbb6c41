#pragma once
// The contact import: the rows of the contact workbook created one by one
// through the contact module's create operation, each in its own
// transaction (after the missing contact groups through the shop's classify
// operation), rows with a known phone skipped, refusals reported with the
// reason their route would answer.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/request.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

struct ContactImportState {
  std::vector<Json> skipped;  // {"type": "skipped", "row", "phone", "reason"}
  std::vector<Json> errors;   // {"type": "error", ...}
  std::size_t total = 0;
  std::size_t created = 0;
  std::size_t processed = 0;
};

Json make_contact_import_progress(const ContactImportState& state);
Json make_contact_import_result(const ContactImportState& state);

using GroupLookup = std::unordered_map<std::string, Json>;  // slug -> id (null while pending)

// The job's first reads: the shop's active phones and its contact groups.
struct KnownContacts {
  std::unordered_set<std::string> phones;
  GroupLookup groups;
};
// Those reads, under the caller's database lock.
Result<KnownContacts> load_known_contacts(DbConn& conn, const Session& session);

// Runs the import of `rows` after those reads (a database error of which
// fails the job as "IMPORT_FAILED"). Must be called without the database
// lock: each group and contact is written through run_write_operation,
// which takes it for that record. Fails with "CREATE_GROUP_FAILED" (a group
// the classify operation refused) before any contact is created.
Status import_contacts_job(std::vector<Json> rows, AppState& state, const Session& session, KnownContacts known,
                           ContactImportState& job);

// POST /tool/contact/uploadImport.
Response upload_contact_import(const AppStatePtr& state, Request& req);

}  // namespace mirel
