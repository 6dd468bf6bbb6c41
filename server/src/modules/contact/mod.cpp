#include "modules/contact/mod.hpp"

#include <array>

#include "modules/contact/create.hpp"
#include "modules/contact/detail.hpp"
#include "modules/contact/import.hpp"
#include "modules/contact/merge.hpp"
#include "modules/contact/meta.hpp"
#include "modules/contact/points.hpp"
#include "modules/contact/remind.hpp"
#include "modules/contact/remove.hpp"
#include "modules/contact/treatment_queries.hpp"
#include "modules/contact/update.hpp"
#include "http/handler_road.hpp"

namespace mirel {

namespace {

InputResult<std::string> contact_id_in_path(Request& req) {
  auto id = read_path_param(req);
  if (!id) return InputResult<std::string>(std::unexpect, std::move(id.error()));
  auto checked = check_contact_id(*id);
  if (!checked) return InputResult<std::string>(std::unexpect, error_response(checked.error()));
  return std::move(*checked);
}

template <std::size_t N>
auto uuid_query(const std::array<std::string_view, N>& names) {
  return query_params([names](const QueryParams& q) { return read_uuid_query_params(q, names); });
}

constexpr std::array<std::string_view, 1> kContactParam = {"contactId"};
constexpr std::array<std::string_view, 2> kCourseParams = {"contactId", "ctId"};

Response contact_detail_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, contact_id_in_path, contact_detail);
}

// A duplicate is answered with the error body and the clashing contacts
// under `exists`; the road has rolled the transaction back by then.
Response create_contact_handler(const AppStatePtr& state, Request& req) {
  ContactClash clash;
  Response answer = write_route(state, req, json_body(check_create_contact_body),
                                [&](DbConn& conn, const Session& session, const Json& body) {
                                  return create_contact(conn, session, body, &clash);
                                });
  if (clash.code.empty()) return answer;
  Json body = error_body(clash.code);
  body["exists"] = std::move(clash.rows);
  return json_response(body);
}

Response update_contact_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_update_contact_body), update_contact);
}

Response remind_time_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_remind_time_body), set_remind_time);
}

Response check_delete_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req,
                    query_params([](const QueryParams& q) { return read_check_delete_query(q.get("contactId")); }),
                    check_delete_contact);
}

Response delete_contact_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_delete_contact_body), delete_contact);
}

Response merge_contacts_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_merge_contacts_body), merge_contacts);
}

Response update_meta_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_update_meta_body), update_contact_meta);
}

Response switch_reward_point_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_switch_reward_point_body), switch_reward_point);
}

// The balance and its history entry are two writes: one transaction.
Response change_reward_point_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_change_reward_point_body), change_reward_point);
}

Response import_contacts_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(read_import_contacts), import_contacts);
}

Response treatment_detail_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, uuid_query(kCourseParams), treatment_detail);
}

Response treatment_history_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, uuid_query(kContactParam), treatment_history);
}

Response available_treatments_handler(const AppStatePtr& state, Request& req) {
  return read_route(state, req, uuid_query(kContactParam), available_treatments);
}

Response change_treatment_remain_handler(const AppStatePtr& state, Request& req) {
  return write_route(state, req, json_body(check_change_remain_body), change_treatment_remain);
}

}  // namespace

RouteGroup contact_routes() {
  RouteGroup routes;
  routes.get("/contact/{id}", contact_detail_handler);
  routes.post("/contact/create", create_contact_handler);
  routes.put("/contact/update", update_contact_handler);
  routes.put("/contact/remindTime", remind_time_handler);
  routes.get("/contact/checkDelete", check_delete_handler);
  routes.del("/contact/delete", delete_contact_handler);
  routes.post("/contact/merge", merge_contacts_handler);
  routes.put("/contact/updateMeta", update_meta_handler);
  routes.put("/contact/switchRewardPoint", switch_reward_point_handler);
  routes.put("/contact/changeRewardPoint", change_reward_point_handler);
  routes.post("/contact/import", import_contacts_handler);
  routes.get("/contact/treatments/detail", treatment_detail_handler);
  routes.get("/contact/treatments/history", treatment_history_handler);
  routes.get("/contact/treatments/available", available_treatments_handler);
  routes.put("/contact/treatments/changeRemain", change_treatment_remain_handler);
  return routes;
}

}  // namespace mirel
