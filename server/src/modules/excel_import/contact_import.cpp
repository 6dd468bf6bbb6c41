#include "modules/excel_import/contact_import.hpp"

#include <unordered_map>
#include <unordered_set>

#include "http/replies.hpp"
#include "http/session.hpp"
#include "modules/excel_import/contact_sheet.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/upload_front.hpp"
#include "modules/excel_import/workbook.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/slug.hpp"

namespace mirel {

namespace {

constexpr const char* kKnownPhoneReason = "Trùng số điện thoại đã có";

// A stored phone as the sheet's digits would show it: "..." phones (masked)
// as stored, others without any white space.
std::string known_phone_key(const std::string& phone) {
  if (phone.size() >= 3 && phone.starts_with("...")) return phone;
  std::u32string kept;
  for (char32_t c : utf8_to_u32(phone))
    if (!is_unicode_whitespace(c)) kept += c;
  return u32_to_utf8(kept);
}

using GroupLookup = std::unordered_map<std::string, Json>;  // slug -> id (null while pending)

void enter_groups(GroupLookup& lookup, const Json& groups) {
  for (const Json& group : groups) {
    std::string label;
    Json id;
    if (group.is_object()) {
      if (auto it = group.find("label"); it != group.end() && it->is_string()) label = it->get<std::string>();
      if (auto it = group.find("id"); it != group.end()) id = *it;
    }
    lookup[make_slug(label)] = id;
  }
}

// The job's first reads, under the database lock.
Status load_known_phones_and_groups(AppState& state, const Session& session,
                                    std::unordered_set<std::string>& phones, GroupLookup& groups) {
  auto db = lock_database(state);
  auto contacts = select_rows(
      *db, "Contacts",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)},
                 .columns = std::vector<FieldName>{"phone"}});
  if (!contacts) return fail(contacts.error());
  auto shop = select_row_by_pk(*db, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  for (const Json& contact : *contacts)
    if (auto it = contact.find("phone"); it != contact.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      phones.insert(known_phone_key(it->get<std::string>()));
  if (*shop)
    if (auto it = (*shop)->find("groupContacts"); it != (*shop)->end() && it->is_array()) enter_groups(groups, *it);
  return {};
}

ApiError make_import_failed_error(const ApiError& db_error) {
  return ApiError::code_message("IMPORT_FAILED", db_error.text());
}

Json row_report(const char* type, const Json& row, std::string reason) {
  Json report = Json::object();
  report["type"] = type;
  report["row"] = row.value("rowNumber", 0);
  const Json* phone = row.contains("phone") ? &row["phone"] : nullptr;
  report["phone"] = phone && phone->is_string() && !phone->get_ref<const std::string&>().empty() ? *phone : Json();
  report["reason"] = std::move(reason);
  return report;
}

bool names_group(const Json& row) {
  auto it = row.find("groupId");
  return it != row.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

// Creates the groups the shop lacks, in order of first mention.
Status create_missing_groups(const std::vector<Json>& rows, const InternalClient& client, GroupLookup& groups) {
  std::vector<std::string> to_create;
  for (const Json& row : rows) {
    if (!names_group(row)) continue;
    const std::string& name = row["groupId"].get_ref<const std::string&>();
    if (groups.emplace(make_slug(name), Json()).second) to_create.push_back(name);
  }
  for (const std::string& name : to_create) {
    Json reply = internal_request("POST", "/shop/classifies/create", client,
                                  Json{{"label", name}, {"name", "groupContacts"}});
    auto classifies = reply.is_object() ? reply.find("classifies") : reply.end();
    if (!reply.is_object() || classifies == reply.end() || !classifies->is_array())
      return fail_message("CREATE_GROUP_FAILED",
                          "Không tạo được nhóm khách \"" + name + "\": " + read_reply_error_text(reply));
    enter_groups(groups, *classifies);
  }
  return {};
}

bool reply_is_refusal(const Json& reply) {
  if (!reply.is_object()) return false;
  auto error = reply.find("error");
  if (error == reply.end() || error->is_null()) return false;
  if (error->is_boolean() && !error->get<bool>()) return false;
  if (error->is_string() && error->get_ref<const std::string&>().empty()) return false;
  return true;
}

}  // namespace

Json make_contact_import_progress(const ContactImportState& state) {
  return Json{{"total", state.total},
              {"processed", state.processed},
              {"created", state.created},
              {"skipped", state.skipped.size()},
              {"errors", state.errors.size()}};
}

Json make_contact_import_result(const ContactImportState& state) {
  return Json{{"total", state.total}, {"created", state.created}, {"skipped", state.skipped}, {"errors", state.errors}};
}

Status import_contacts_job(std::vector<Json> rows, AppState& state, const Session& session,
                           const InternalClient& client, ContactImportState& job) {
  std::unordered_set<std::string> known_phones;
  GroupLookup groups;
  if (auto loaded = load_known_phones_and_groups(state, session, known_phones, groups); !loaded)
    return fail(make_import_failed_error(loaded.error()));
  if (auto created = create_missing_groups(rows, client, groups); !created) return created;
  for (Json& row : rows) {
    if (!names_group(row)) continue;
    auto it = groups.find(make_slug(row["groupId"].get_ref<const std::string&>()));
    row["groupId"] = it == groups.end() ? Json() : it->second;
  }
  for (Json& row : rows) {
    const Json* phone = row.contains("phone") ? &row["phone"] : nullptr;
    std::string phone_text =
        phone && phone->is_string() ? phone->get<std::string>() : std::string();
    if (!phone_text.empty() && known_phones.contains(phone_text)) {
      job.skipped.push_back(row_report("skipped", row, kKnownPhoneReason));
      ++job.processed;
      continue;
    }
    Json reply = internal_request("POST", "/contact/create", client, row);
    ++job.processed;
    if (reply_is_refusal(reply)) {
      job.errors.push_back(row_report("error", row, read_reply_error_text(reply)));
      continue;
    }
    ++job.created;
    if (!phone_text.empty()) known_phones.insert(std::move(phone_text));
  }
  return {};
}

Response upload_contact_import(const AppStatePtr& state, Request& req) {
  const ImportKind& kind = kContactImport;
  auto upload = accept_workbook_upload(*state, req, kind, read_contact_sheets);
  if (!upload) return std::move(upload.error());
  const Session& session = upload->session;
  auto& rows = upload->rows;
  const std::string& job_id = upload->job_id;

  ContactImportState job;
  job.total = rows.size();
  store_import_job_state(kind.name, session.shopId, job_id,
                         Json{{"status", "processing"}, {"progress", make_contact_import_progress(job)}, {"result", nullptr}});
  InternalClient client = make_internal_client(state, req);
  auto outcome = import_contacts_job(std::move(rows), *state, session, client, job);
  Json result = make_contact_import_result(job);
  if (outcome) {
    result["error"] = nullptr;
  } else {
    result["error"] = outcome.error().code();
    result["ms"] = outcome.error().message();
  }
  store_import_job_state(kind.name, session.shopId, job_id,
                         Json{{"status", outcome ? "done" : "failed"},
                              {"progress", make_contact_import_progress(job)},
                              {"result", std::move(result)}});
  return make_import_accepted_reply(job_id, kind.accepted_message);
}

}  // namespace mirel
