#pragma once
// The contact import: the rows of the contact workbook created one by one
// through POST /contact/create in process (after the missing contact groups
// through POST /shop/classifies/create), rows with a known phone skipped,
// refusals reported with their reason.
#include <cstddef>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/request.hpp"
#include "modules/excel_import/internal_client.hpp"
#include "store/app_state.hpp"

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

// Runs the import of `rows`. Takes the database lock only for its first two
// reads (the shop's active phones and its contact groups) and holds no lock
// while a request is in flight. Fails with "IMPORT_FAILED" (a database
// error of those reads) or "CREATE_GROUP_FAILED" (a group the classifies
// route refused), both before any contact is created.
Status import_contacts_job(std::vector<Json> rows, AppState& state, const Session& session,
                           const InternalClient& client, ContactImportState& job);

// POST /tool/contact/uploadImport.
Response upload_contact_import(const AppStatePtr& state, Request& req);

}  // namespace mirel
