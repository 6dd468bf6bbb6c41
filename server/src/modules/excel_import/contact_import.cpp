/*
 * Imports contacts from an uploaded workbook as a job whose state is stored for the shop.
 * upload_contact_import joins the steps: sheet reading, a first "processing" state,
 * load_known_contacts for the phones and groups the shop already has, and import_contacts_job for
 * the rows. KnownContacts is the working memory of the job, growing with each group and contact
 * created, so that later rows see the earlier ones. Refused rows are collected in
 * ContactImportState and do not stop the job, whereas a group that cannot be created does.
 */
#include "modules/excel_import/contact_import.hpp"

#include <unordered_map>
#include <unordered_set>

#include "http/handler_road.hpp"
#include "http/replies.hpp"
#include "modules/contact/create.hpp"
#include "modules/excel_import/contact_sheet.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/refusal_text.hpp"
#include "modules/excel_import/upload_front.hpp"
#include "modules/excel_import/workbook.hpp"
#include "modules/shop_settings/classify_lists.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/slug.hpp"

namespace mirel {

namespace {

constexpr const char* kKnownPhoneReason = "Trùng số điện thoại đã có";

// Groups are keyed by the slug of their label, so spellings with the same slug are one group.
// Assignment replaces an existing entry: a later group with the same slug wins, and the null
// placeholders of create_missing_groups receive their ids here. A missing id is stored as null.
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

}  // namespace

// Only active contacts of the session's shop count as known. A shop without a row, or without an
// array of groups, leaves the lookup empty rather than failing.
Result<KnownContacts> load_known_contacts(DbConn& conn, const Session& session) {
  auto contacts = select_rows(
      conn, "Contacts",
      StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true)},
                 .columns = std::vector<FieldName>{"phone"}});
  if (!contacts) return fail(contacts.error());
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  KnownContacts known;
  for (const Json& contact : *contacts)
    if (auto it = contact.find("phone"); it != contact.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      known.phones.insert(phone_text_without_whitespace(it->get<std::string>()));
  if (*shop)
    if (auto it = (*shop)->find("groupContacts"); it != (*shop)->end() && it->is_array()) enter_groups(known.groups, *it);
  return known;
}

namespace {

// Puts a database failure under the job's own error code while keeping its text.
ApiError make_import_failed_error(const ApiError& db_error) {
  return ApiError::code_message("IMPORT_FAILED", db_error.text());
}

// A missing row number is reported as 0; a phone that is absent, empty or no text is reported as
// null.
Json row_report(const char* type, const Json& row, std::string reason) {
  Json report = Json::object();
  report["type"] = type;
  report["row"] = row.value("rowNumber", 0);
  const Json* phone = row.contains("phone") ? &row["phone"] : nullptr;
  report["phone"] = phone && phone->is_string() && !phone->get_ref<const std::string&>().empty() ? *phone : Json();
  report["reason"] = std::move(reason);
  return report;
}

// Creates the groups the shop lacks, in order of first mention.
Status create_missing_groups(const std::vector<Json>& rows, AppState& state, const Session& session,
                             GroupLookup& groups) {
  std::vector<std::string> to_create;
  for (const Json& row : rows) {
    if (!nonempty_text_member(row, "groupId")) continue;
    const std::string& name = row["groupId"].get_ref<const std::string&>();
    // The null placeholder claims the slug at once. Two rows naming the same new group add it to
    // the list once, and a group the shop already has is not added at all.
    if (groups.emplace(make_slug(name), Json()).second) to_create.push_back(name);
  }
  for (const std::string& name : to_create) {
    // Goes through the same write operation as a groups request, one call for each name, and reads
    // the ids from the "classifies" list in the reply.
    auto created = run_write_operation(state, session, Json{{"label", name}, {"name", "groupContacts"}},
                                       body_as_sent, create_shop_classify);
    const Json* classifies = created ? member_of(*created, "classifies") : nullptr;
    // A reply without that list counts as a failure too, since the placeholder would otherwise
    // stay null and the contacts would lose their group.
    if (!classifies || !classifies->is_array())
      return fail_message("CREATE_GROUP_FAILED", "Không tạo được nhóm khách \"" + name + "\": " +
                                                     (created ? read_reply_error_text(ok_body(*created))
                                                              : refusal_text(created.error())));
    enter_groups(groups, *classifies);
  }
  return {};
}

}  // namespace

// Gives skipped and failed rows as counts only; make_contact_import_result carries the full
// reports.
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

Status import_contacts_job(std::vector<Json> rows, AppState& state, const Session& session, KnownContacts known,
                           ContactImportState& job) {
  // References into the by-value `known`, so additions made during the job stay with this call.
  auto& [known_phones, groups] = known;
  // Must come before the next loop, which overwrites the group names in the rows with ids. A
  // failure here returns before any contact is created.
  if (auto created = create_missing_groups(rows, state, session, groups); !created) return created;
  for (Json& row : rows) {
    if (!nonempty_text_member(row, "groupId")) continue;
    auto it = groups.find(make_slug(row["groupId"].get_ref<const std::string&>()));
    // From here groupId holds the group's id, or null when the lookup has none; rows without a
    // group name stay as they are.
    row["groupId"] = it == groups.end() ? Json() : it->second;
  }
  for (Json& row : rows) {
    const Json* phone = row.contains("phone") ? &row["phone"] : nullptr;
    std::string phone_text =
        phone && phone->is_string() ? phone->get<std::string>() : std::string();
    // An empty phone is not compared, so several contacts without a phone can all be created.
    if (!phone_text.empty() && known_phones.contains(phone_text)) {
      job.skipped.push_back(row_report("skipped", row, kKnownPhoneReason));
      ++job.processed;
      continue;
    }
    // Each row is its own write operation with the body check of contact creation, so one refusal
    // leaves the other rows unaffected.
    auto created = run_write_operation(state, session, row, check_create_contact_body,
                                       [](DbConn& conn, const Session& s, const Json& body) {
                                         return create_contact(conn, s, body);
                                       });
    // Counted before the result is looked at, as refused rows are processed too. At the end,
    // processed equals created plus skipped plus errors.
    ++job.processed;
    if (!created) {
      job.errors.push_back(row_report("error", row, refusal_text(created.error())));
      continue;
    }
    ++job.created;
    // Remembered only after success. If two rows share a phone, the second is skipped when the
    // first was created but still tried when the first was refused.
    if (!phone_text.empty()) known_phones.insert(std::move(phone_text));
  }
  return {};
}

Response upload_contact_import(const AppStatePtr& state, Request& req) {
  const ImportKind& kind = kContactImport;
  // Stores the state with the full total and zero counts, so the job can be found before its rows
  // are handled.
  auto started = [&](const Session& session, auto& upload) {
    ContactImportState job;
    job.total = upload.rows.size();
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           make_import_processing_state(make_contact_import_progress(job)));
  };
  auto finish = [&](const Session& session, auto& upload, Result<KnownContacts> known) {
    ContactImportState job;
    // Taken before the rows are moved into the job below, after which their size can no longer be
    // relied on.
    job.total = upload.rows.size();
    // If loading the known contacts failed, no row is tried, and the result shows the total with
    // nothing created.
    Status outcome = known ? import_contacts_job(std::move(upload.rows), *state, session, std::move(*known), job)
                           : fail(make_import_failed_error(known.error()));
    Json result = make_contact_import_result(job);
    // `outcome` covers the job as a whole. Refused rows appear under "errors" while the status is
    // still "done"; only a failed load or a failed group creation gives "failed".
    if (outcome) {
      result["error"] = nullptr;
    } else {
      result["error"] = outcome.error().code();
      result["ms"] = outcome.error().message();
    }
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           Json{{"status", outcome ? "done" : "failed"},
                                {"progress", make_contact_import_progress(job)},
                                {"result", std::move(result)}});
    // The reply is the same for both outcomes, so a client learns of a failure from the stored
    // state under this job id.
    return make_import_accepted_reply(upload.job_id, kind.accepted_message);
  };
  return finish_route(
      state, req, workbook_upload(kind, read_contact_sheets, started),
      [](DbConn& conn, const Session& session, const auto&) { return kept_for_the_job(load_known_contacts(conn, session)); },
      finish);
}

}  // namespace mirel
