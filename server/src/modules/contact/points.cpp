#include "modules/contact/points.hpp"

#include <cmath>

#include "http/field_rules.hpp"
#include "modules/contact/record.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const FieldRule kSwitchRules[] = {
    {.name = "contactId", .kind = FieldKind::Uuid, .required = true},
    {.name = "disablePoint", .kind = FieldKind::BoolLike, .required = true},
};
const FieldRule kChangeRules[] = {
    {.name = "contactId", .kind = FieldKind::Uuid, .required = true},
    {.name = "value", .kind = FieldKind::WholeNumber, .required = true},
};

Result<Json> load_customer(DbConn& conn, const Session& session, const Json& body) {
  auto contact = load_active_contact(conn, body.at("contactId").get<std::string>(), session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  return std::move(**contact);
}

}  // namespace

Result<Json> adjust_reward_points(DbConn& conn, double change, const Json& contact, const std::string& employee_id,
                                  std::optional<std::string> note) {
  const Json total = make_json_number(number_field(contact, "rewardPoint") + change);
  Json entry = {{"time", format_now_iso()},
                {"employeeId", employee_id},
                {"orderId", nullptr},
                {"point", make_json_number(std::fabs(change))},
                {"totalPoint", total},
                {"action", "edit_point"},
                {"type", change > 0 ? "reward" : "consume"},
                {"note", note.value_or("Sửa điểm thưởng")}};
  Json history = Json::array({entry});
  for (const Json& old : clone_array_or_empty(member_of(contact, "historyRedeems"))) history.push_back(old);
  const std::string id = json_text_whole_as_integer_or_undefined(member_of(contact, "contactId"));
  auto written = update_contact_by_id(conn, id, Json{{"rewardPoint", total}, {"historyRedeems", std::move(history)}});
  if (!written) return fail(written.error());
  return entry;
}

Result<Json> check_switch_reward_point_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kSwitchRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> check_change_reward_point_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kChangeRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> switch_reward_point(DbConn& conn, const Session& session, const Json& body) {
  auto contact = load_customer(conn, session, body);
  if (!contact) return fail(contact.error());
  const Json& flag = body.at("disablePoint");
  const bool off = flag == true || flag == "true";
  Json changes = {{"disablePoint", off}};
  double change = 0;
  if (off) {
    changes["rewardPoint"] = 0;
    const double balance = number_field(*contact, "rewardPoint");
    if (balance > 0) change = -balance;
  }
  const std::string id = body.at("contactId").get<std::string>();
  if (auto written = update_contact_by_id(conn, id, changes); !written) return fail(written.error());
  if (change < 0) {
    auto entry = adjust_reward_points(conn, change, *contact, session.ownerId,
                                      "Reset điểm khi tắt tích điểm với khách hàng cụ thể");
    if (!entry) return fail(entry.error());
  }
  return Json::object();
}

Result<Json> change_reward_point(DbConn& conn, const Session& session, const Json& body) {
  const double value = read_json_f64(body.at("value"));
  auto contact = load_customer(conn, session, body);
  if (!contact) return fail(contact.error());
  auto shop = select_row_by_pk(conn, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (is_walk_in_customer(session, body.at("contactId").get<std::string>()))
    return fail(make_invalid_data_error("Khách lẻ (khách mặc định của shop) không hỗ trợ tích / trừ điểm thưởng"));
  const Json settings = *shop ? object_field_or_empty(**shop, "pointSettings") : Json::object();
  if (!truthy_field(settings, "enable"))
    return fail(make_invalid_data_error("Shop chưa bật tính năng điểm thưởng. Vào Cài đặt → Điểm thưởng để bật."));
  if (truthy_field(*contact, "disablePoint"))
    return fail(make_invalid_data_error("Khách hàng này đã bị tắt tính năng tích điểm"));
  auto entry = adjust_reward_points(conn, value, *contact, session.ownerId);
  if (!entry) return fail(entry.error());
  return Json{{"historyRedeem", std::move(*entry)}};
}

}  // namespace mirel
