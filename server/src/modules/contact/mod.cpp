/*
 * Binds the /contact paths to the functions that serve them. Each route pairs an input reader, for
 * the path, the query or the JSON body, with a work function, and hands both to read_handler,
 * snapshot_read_handler or write_handler. What the reader yields is what the work function takes,
 * so the two must be changed together. The small helpers in front adapt the pairs that do not fit
 * directly: ids in the path or query, and a create that can end in a list of clashing contacts.
 */
#include "modules/contact/mod.hpp"

#include <array>
#include <utility>
#include <variant>

#include "http/handler_road.hpp"
#include "modules/contact/create.hpp"
#include "modules/contact/debt_lists.hpp"
#include "modules/contact/detail.hpp"
#include "modules/contact/group_counts.hpp"
#include "modules/contact/import.hpp"
#include "modules/contact/import_support_list.hpp"
#include "modules/contact/list_routes.hpp"
#include "modules/contact/merge.hpp"
#include "modules/contact/meta.hpp"
#include "modules/contact/points.hpp"
#include "modules/contact/remind.hpp"
#include "modules/contact/remove.hpp"
#include "modules/contact/search_sync.hpp"
#include "modules/contact/treatment_queries.hpp"
#include "modules/contact/update.hpp"

namespace mirel {

namespace {

// The two failures differ in kind: read_path_param already hands over a finished response, which
// is moved on as it is, while check_contact_id gives an error that still has to pass through
// error_response.
InputResult<std::string> contact_id_in_path(Request& req) {
  auto id = read_path_param(req);
  if (!id) return InputResult<std::string>(std::unexpect, std::move(id.error()));
  auto checked = check_contact_id(*id);
  if (!checked) return InputResult<std::string>(std::unexpect, error_response(checked.error()));
  return std::move(*checked);
}

template <std::size_t N>
auto uuid_query(const std::array<std::string_view, N>& names) {
  // The names are captured by copy because the reader lives on in the route group after this call.
  // The copies are string_views, so the text behind them must live as long, as the literals below
  // do.
  return query_params([names](const QueryParams& q) { return read_uuid_query_params(q, names); });
}

constexpr std::array<std::string_view, 1> kContactParam = {"contactId"};
constexpr std::array<std::string_view, 2> kCourseParams = {"contactId", "ctId"};

// A create ends with the contact, a refusal, or a duplicate: the error body
// with the clashing contacts under `exists`, after the road has rolled the
// transaction back.
using CreateOutcome = std::variant<Json, ContactClash>;

// A clash travels as a successful outcome, not as an error, because a plain error would have no
// place for the clashing rows. The road tells the cases apart by the variant's type.
Result<CreateOutcome> create_or_clash(DbConn& conn, const Session& session, const Json& body) {
  ContactClash clash;
  auto created = create_contact(conn, session, body, &clash);
  // Tested before `created`: a filled clash code wins whatever create_contact returned. With the
  // order swapped, a clash reported along with an error would lose its contact list.
  if (!clash.code.empty()) return CreateOutcome(std::in_place_type<ContactClash>, std::move(clash));
  if (!created) return fail(created.error());
  return CreateOutcome(std::in_place_type<Json>, std::move(*created));
}

Response clash_response(const ContactClash& clash) {
  Json body = error_body(clash.code);
  body["exists"] = clash.rows;
  return json_response(body);
}

// Picks the one parameter that read_check_delete_query needs, so that it fits query_params, which
// passes the whole query.
Result<std::string> check_delete_query(const QueryParams& q) { return read_check_delete_query(q.get("contactId")); }

}  // namespace

RouteGroup contact_routes() {
  RouteGroup g;
  g.get("/contact/{id}", read_handler(contact_id_in_path, contact_detail));
  g.get("/contact/listV44", snapshot_read_handler(query_params(read_contact_list_v44_query), contact_list_v44));
  g.get("/contact/list", snapshot_read_handler(query_params(read_contact_list_query), contact_list));
  // A POST that only reads: the body carries the input, but the work runs as a snapshot read. The
  // same holds for the items route.
  g.post("/contact/listV44/reconcile",
         snapshot_read_handler(json_body(check_contact_reconcile_body), contact_reconcile));
  g.post("/contact/listV44/reconcile/items",
         snapshot_read_handler(json_body(check_contact_reconcile_items_body), contact_reconcile_items));
  // The third argument answers the ContactClash case of the outcome; the Json case is the created
  // contact.
  g.post("/contact/create", write_handler(json_body(check_create_contact_body), create_or_clash, clash_response));
  g.put("/contact/update", write_handler(json_body(check_update_contact_body), update_contact));
  g.put("/contact/remindTime", write_handler(json_body(check_remind_time_body), set_remind_time));
  g.get("/contact/checkDelete", read_handler(query_params(check_delete_query), check_delete_contact));
  g.del("/contact/delete", write_handler(json_body(check_delete_contact_body), delete_contact));
  g.post("/contact/merge", write_handler(json_body(check_merge_contacts_body), merge_contacts));
  g.put("/contact/updateMeta", write_handler(json_body(check_update_meta_body), update_contact_meta));
  g.put("/contact/switchRewardPoint", write_handler(json_body(check_switch_reward_point_body), switch_reward_point));
  // The balance and its history entry are two writes: one transaction.
  g.put("/contact/changeRewardPoint", write_handler(json_body(check_change_reward_point_body), change_reward_point));
  g.post("/contact/import", write_handler(json_body(read_import_contacts), import_contacts));
  g.get("/contact/treatments/detail", read_handler(uuid_query(kCourseParams), treatment_detail));
  g.get("/contact/treatments/history", read_handler(uuid_query(kContactParam), treatment_history));
  g.get("/contact/treatments/available", read_handler(uuid_query(kContactParam), available_treatments));
  g.put("/contact/treatments/changeRemain",
        write_handler(json_body(check_change_remain_body), change_treatment_remain));
  g.get("/contact/countByGroup",
        snapshot_read_handler(query_params(read_contact_group_count_query), contact_counts_by_group));
  g.get("/contact/debt", snapshot_read_handler(query_params(read_debt_list_query), list_debt_contacts));
  g.get("/contact/debtGoods",
        snapshot_read_handler(query_params(read_goods_debt_list_query), list_goods_debt_contacts));
  g.get("/contact/listSupportImport", snapshot_read_handler(no_input, list_contacts_for_import_support));
  // Init and delta share one work function, so the difference between them comes entirely from
  // what their query readers produce.
  g.get("/contact/listSearchSync/init",
        snapshot_read_handler(query_params(read_contact_sync_init_query), sync_contact_search_copy));
  g.get("/contact/listSearchSync/delta",
        snapshot_read_handler(query_params(read_contact_sync_delta_query), sync_contact_search_copy));
  return g;
}

}  // namespace mirel
