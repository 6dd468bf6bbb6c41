/*
 * Opens, changes and removes the rows of open orders. The read_ functions turn a request body into
 * checked values without touching the store; the other functions work on those values through the
 * connection and pass a store error on as it came. Creation and update share one course: collect
 * the lines of the data, diff them against the earlier lines (none at creation), strip the kitchen
 * transfer and write the row under a fresh version. Update and removal both begin by finding the
 * row from shop and version, so a client has to send the version of its last answer with its next
 * request.
 */
#include "modules/shop_settings/working_desk.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/shop_settings/desk_lines.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

constexpr std::string_view kWorkingDesks = "WorkingDesks";

constexpr FieldRule kDeskCreateRules[] = {
    {.name = "name", .kind = FieldKind::Text, .max_chars = 250},
    {.name = "deskId", .kind = FieldKind::JsonNumber},
    {.name = "data", .kind = FieldKind::Object},
};

// A history entry of a change of lines or note, as the answer shows it; the
// table keeps its time and notes.
Json desk_history_entry(DeskLineDiff diff, Json old_note, Json new_note) {
  return Json{{"time", format_now_iso()},
              {"fullInfoAddLines", std::move(diff.added)},
              {"fullInfoRemoveLines", std::move(diff.removed)},
              {"oldNote", std::move(old_note)},
              {"newNote", std::move(new_note)}};
}

// The histories as the table keeps them: each entry's time and notes (the
// store would keep the line lists as leaves beside the rows).
Json stored_desk_histories(const Json& histories) {
  Json out = Json::array();
  for (const Json& entry : histories) out.push_back(pick_json_fields(entry, {"time", "oldNote", "newNote"}));
  return out;
}

// A table's desk id must name an entry of the shop's desk list.
Status check_dine_in_desk(DbConn& conn, const Session& session, const Json& desk_id) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"desks"});
  if (!shop) return fail(shop.error());
  const Json& desks = array_field_or_empty(*shop, "desks");
  bool listed = std::any_of(desks.begin(), desks.end(), [&](const Json& desk) {
    return json_values_loosely_equal(field_or_null(desk, "deskId"), desk_id);
  });
  if (!listed) return fail_invalid_data("Bàn không tồn tại trong cài đặt shop");
  // A desk entry without a deskId also reads as null in the search above, so a null desk_id may
  // count as listed; it is refused here. The order decides the answer: an unlisted id gets
  // INVALID_DATA before this test is reached.
  if (desk_id.is_null()) return fail_validate();
  return {};
}

}  // namespace

bool is_non_dine_in_channel(const Json& data) {
  // Missing metaInfo, a missing channel and a channel that is not a text all end in false, which
  // the callers treat as an order at a table. The match is exact: "takeaway" gives true,
  // "Takeaway" gives false.
  const Json& channel = field_or_null(object_field_or_null(data, "metaInfo"), "fnbChannel");
  if (!channel.is_string()) return false;
  const std::string& text = channel.get_ref<const std::string&>();
  return text == "online" || text == "takeaway" || text == "delivery";
}

Result<std::optional<Json>> find_desk_by_version(DbConn& conn, std::string_view shop_id, std::string_view version) {
  // Both filters are needed: a version that belongs to another shop must not find its row here.
  return select_first_row(conn, kWorkingDesks, {F::Eq("shopId", std::string(shop_id)), F::Eq("version", std::string(version))});
}

Status delete_desk_row(DbConn& conn, std::string_view id) {
  // The filter is the row id alone, without the shop, so the id has to come from a row already
  // found for the right shop.
  auto freed = delete_rows(conn, kWorkingDesks, {F::Eq("id", std::string(id))});
  if (!freed) return fail(freed.error());
  return {};
}

Result<Json> read_desk_create(Json& body) {
  // The body is moved from only after the rules accept it; the caller goes on with the returned
  // value, not with the body it passed in.
  if (auto ok = check_fields(body, kDeskCreateRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> create_working_desk(DbConn& conn, const Session& session, const Json& body) {
  const Json& desk_id = field_or_null(body, "deskId");
  const Json& data = field_or_null(body, "data");
  if (is_non_dine_in_channel(data)) {
    // is_number comes first because reading a text as a double would throw. A code of -12 passes;
    // 0 and 12 are refused.
    if (!desk_id.is_number() || !(desk_id.get<double>() < 0)) return fail_invalid_data("Mã đơn F&B không hợp lệ");
  } else if (auto listed = check_dine_in_desk(conn, session, desk_id); !listed) {
    return fail(listed.error());
  }
  // Tables and orders taken away share this one lookup, so a shop has one open row at most for a
  // desk id. That holds only while the caller's lock spans this read and the insert below.
  auto taken = select_first_row(conn, kWorkingDesks, {F::Eq("shopId", session.shopId), F::Eq("deskId", desk_id)});
  if (!taken) return fail(taken.error());
  if (*taken) return fail_code("DESK_NOT_AVAILABLE");

  std::string version = generate_uuid();
  auto lines = collect_desk_lines(data);
  if (!lines) return fail(lines.error());
  // With an empty old side, the lines of the data can only come out as added.
  auto diff = diff_desk_lines({}, *lines);
  if (!diff) return fail(diff.error());
  Json histories = Json::array();
  // The entry depends on the lines, not on the note: data with a note but no countable lines gives
  // an empty histories list. The old note is null because nothing came before.
  if (!diff->added.empty() || !diff->removed.empty())
    histories.push_back(desk_history_entry(std::move(*diff), nullptr, clone_field_value(data, "note")));

  // The row gets the reduced histories while the answer keeps the full ones, so histories is moved
  // only in the return. The version is likewise copied here and moved there.
  Json row = {{"shopId", session.shopId},
              {"data", strip_kitchen_transfer(data)},
              {"deskId", desk_id},
              {"histories", stored_desk_histories(histories)},
              {"version", version}};
  if (auto inserted = insert_row_only(conn, kWorkingDesks, row); !inserted) return fail(inserted.error());
  return Json{{"version", std::move(version)}, {"histories", std::move(histories)}};
}

Result<std::string> read_desk_remove(Json& body) {
  const Json* version = member_of(body, "version");
  if (version == nullptr || !version->is_string()) return fail_validate();
  return version->get<std::string>();
}

Result<Json> remove_working_desk(DbConn& conn, const Session& session, const std::string& version) {
  auto desk = find_desk_by_version(conn, session.shopId, version);
  if (!desk) return fail(desk.error());
  if (!*desk) return fail_code("DESK_CONFLICT_DATA");
  const Json& row = **desk;
  if (auto gone = delete_rows(conn, kWorkingDesks, {F::Eq("id", field_or_null(row, "id"))}); !gone) return fail(gone.error());
  // The row is a copy held in memory, so its deskId and data can still be read after the delete.
  const Json& desk_id = field_or_null(row, "deskId");
  // A table 7 also loses the QR requests of desk 7, so that they do not carry over to the next
  // order there; a takeaway row with desk id -3 skips this. If this second delete fails, undoing
  // the first is left to the caller's transaction.
  if (!is_non_dine_in_channel(field_or_null(row, "data")) && read_json_f64(desk_id) > 0) {
    auto cleared = delete_rows(conn, "QrOrderRequests", {F::Eq("shopId", session.shopId), F::Eq("deskId", desk_id)});
    if (!cleared) return fail(cleared.error());
  }
  return Json::object();
}

Result<DeskUpdate> read_desk_update(Json& body) {
  const Json* version = member_of(body, "version");
  const Json* data = member_of(body, "data");
  // A missing data key passes and becomes null below, to be refused later for having no line list;
  // an explicit null is refused here, since it is not an object.
  if ((data != nullptr && !data->is_object()) || (version != nullptr && !version->is_string())) return fail_validate();
  return DeskUpdate{.version = version ? version->get<std::string>() : std::string(),
                    .data = data ? std::move(body["data"]) : Json(nullptr)};
}

Result<Json> update_working_desk(DbConn& conn, const Session& session, const DeskUpdate& update) {
  auto desk = find_desk_by_version(conn, session.shopId, update.version);
  if (!desk) return fail(desk.error());
  if (!*desk) return fail_code("DESK_CONFLICT_DATA");
  Json& row = **desk;
  // This is a reference into row, used down to the comparison of the whole data, so row must not
  // be changed before then.
  const Json& old_data = field_or_null(row, "data");
  auto old_lines = collect_desk_lines(old_data);
  if (!old_lines) return fail(old_lines.error());
  auto new_lines = collect_desk_lines(update.data);
  if (!new_lines) return fail(new_lines.error());
  auto diff = diff_desk_lines(*old_lines, *new_lines);
  if (!diff) return fail(diff.error());
  // Takes the data as sent, because the stripped copy made next no longer carries the kitchen
  // transfer.
  diff->removed = mark_kitchen_transfer_lines(std::move(diff->removed), update.data);
  Json stored = strip_kitchen_transfer(update.data);
  Json histories = clone_json_array_field(row, "histories");
  Json old_note = clone_field_value(old_data, "note");
  Json new_note = clone_field_value(stored, "note");

  // Changing only the note from "a" to "b" makes an entry with two empty line lists. Changing only
  // another part of the data skips both branches and is written with the histories as they were.
  if (!json_values_loosely_equal_any_key_order(old_note, new_note) || !diff->added.empty() ||
      !diff->removed.empty()) {
    histories.insert(histories.begin(), desk_history_entry(std::move(*diff), std::move(old_note), std::move(new_note)));
  } else if (json_strictly_equal(stored, old_data)) {
    // The stripped data is what gets compared, so a request that differs from the row only by its
    // kitchen transfer, with no line or note change, ends here and the quoted version stays valid.
    return Json{{"version", update.version}, {"histories", std::move(histories)}};
  }
  std::string version = generate_uuid();
  Json changes = {{"data", std::move(stored)}, {"histories", stored_desk_histories(histories)}, {"version", version}};
  // Selects by row id, since the version is itself among the values being replaced.
  if (auto written = update_rows(conn, kWorkingDesks, changes, {F::Eq("id", row["id"])}); !written)
    return fail(written.error());
  return Json{{"version", std::move(version)}, {"histories", std::move(histories)}};
}

}  // namespace mirel
