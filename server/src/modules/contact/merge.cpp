/*
 * Folds one contact into another and deactivates the one folded in. After the refusals,
 * merge_contacts loads both records and works on two objects: changes, which becomes the target's
 * UPDATE, and copy, a full target record that the merge helpers alter step by step. Sums go
 * straight into changes, while the other merged fields are built in copy and then carried over by
 * kCopiedFields. Both rows are written before the two events are raised. The helpers touch only
 * the JSON they are given, so the database work stays in merge_contacts.
 */
#include "modules/contact/merge.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "modules/events/contact.hpp"
#include "http/field_rules.hpp"
#include "modules/contact/guards.hpp"
#include "modules/contact/record.hpp"
#include "modules/mod/event_bus.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

const FieldRule kMergeRules[] = {
    {.name = "fromId", .kind = FieldKind::Uuid, .required = true},
    {.name = "toId", .kind = FieldKind::Uuid, .required = true},
};

// Summed into the target; the target copy of the event keeps its own.
constexpr std::string_view kSummedFields[] = {
    "noCanceledOrder",     "noDeliveringOrder", "noPreOrder",    "noPreSupply",    "noReceivedOrder",
    "numberOfVisit",       "noWaitingOrder",    "debtFromBuyer", "debtFromSeller", "debtGoodsFromBuyer",
    "debtGoodsFromSeller", "spendMoney",        "supplyMoney",   "noSupply",
};

// Written to the target from its merged copy.
constexpr std::string_view kCopiedFields[] = {
    "phone",         "extraPhones",     "historyRedeems", "address",          "rewardPoint",  "lastVisited",
    "lastOrderInfo", "lastTimePayBook", "lastTimeSupply", "remindTimeReturn", "buyingPeriod", "birthdays",
    "textNote",      "noteImages",      "remindTimeDebt", "textSearch",
};

// The counters, debts, transaction flag and promotion uses of both.
void add_sums(Json& changes, const Json& source, const Json& target) {
  // The sums are taken from the two loaded records and put in changes: 3 visits on the target and
  // 2 on the source give 5. The inputs are left as they were.
  for (std::string_view key : kSummedFields)
    changes[std::string(key)] = make_json_number(number_field(target, key) + number_field(source, key));
  changes["hasTransaction"] = truthy_field(target, "hasTransaction") || truthy_field(source, "hasTransaction");
  Json uses = object_field_or_empty(target, "countUsedPromotion");
  const Json source_uses = object_field_or_empty(source, "countUsedPromotion");
  // The target's uses are the starting point and the source's are added key by key: a promotion
  // used 2 times by the target and once by the source ends at 3, and one found only in the source
  // becomes a new key.
  for (auto it = source_uses.begin(); it != source_uses.end(); ++it)
    uses[it.key()] = make_json_number(number_field(uses, it.key()) + read_json_f64(it.value()));
  changes["countUsedPromotion"] = std::move(uses);
}

// Gathers the target's extra phones, then the source's main phone, then its extras, skipping a
// number already in the list by exact text. For a target without a main phone and with extras [B],
// and a source with phone A and extras [B, C], the list is B, A, C; B becomes the main phone and
// A, C stay as extras.
void merge_phones(Json& copy, const Json& source) {
  std::vector<std::string> phones = strings_from_json_array(member_of(copy, "extraPhones"));
  auto add = [&](const std::string& phone) {
    if (std::find(phones.begin(), phones.end(), phone) == phones.end()) phones.push_back(phone);
  };
  const Json* phone = member_of(source, "phone");
  if (phone && phone->is_string() && !phone->get_ref<const std::string&>().empty()) add(phone->get<std::string>());
  for (const std::string& extra : strings_from_json_array(member_of(source, "extraPhones")))
    add(extra);
  if (!truthy_field(copy, "phone") && !phones.empty()) {
    copy["phone"] = phones.front();
    // The promoted number leaves the list, so that it is not both the main phone and an extra one.
    phones.erase(phones.begin());
  }
  copy["extraPhones"] = Json(phones);
}

void merge_lists_and_note(Json& copy, const Json& source) {
  Json birthdays = clone_array_or_empty(member_of(copy, "birthdays"));
  // Birthdays are compared as whole JSON values, so two entries that differ in any part are both
  // kept.
  for (const Json& day : clone_array_or_empty(member_of(source, "birthdays")))
    if (std::find(birthdays.begin(), birthdays.end(), day) == birthdays.end()) birthdays.push_back(day);
  copy["birthdays"] = std::move(birthdays);
  // An empty source note leaves the target's note untouched. Otherwise the target's text comes
  // first and the source's follows directly, with nothing put between them.
  if (truthy_field(source, "textNote")) {
    const Json* note = member_of(copy, "textNote");
    std::string joined = note && note->is_string() ? note->get<std::string>() : std::string();
    copy["textNote"] = joined + json_text_whole_as_integer_or_undefined(member_of(source, "textNote"));
  }
  Json images = clone_array_or_empty(member_of(copy, "noteImages"));
  // Unlike birthdays, images are appended without a check for repeats.
  for (const Json& image : clone_array_or_empty(member_of(source, "noteImages"))) images.push_back(image);
  copy["noteImages"] = std::move(images);
}

// The joined history; its newest balance is the target's balance. Without
// any history the balances are added, so the source's points stay.
void merge_points(Json& copy, const Json& source) {
  Json history = merge_redeem_histories(clone_array_or_empty(member_of(source, "historyRedeems")),
                                        clone_array_or_empty(member_of(copy, "historyRedeems")));
  if (!history.empty()) {
    // merge_redeem_histories gives the newest entry first, so the front one carries the final
    // running balance. With the newest total at 6 the target's balance becomes 6, whatever the two
    // stored balances were.
    const Json* total = member_of(history.front(), "totalPoint");
    copy["rewardPoint"] = total ? *total : Json(0);
  } else {
    copy["rewardPoint"] = make_json_number(number_field(copy, "rewardPoint") + number_field(source, "rewardPoint"));
  }
  copy["historyRedeems"] = std::move(history);
}

// Takes the source's time into the copy when the copy has none, or when it
// is earlier (or later) than the copy's. True when it did.
bool merge_time_field(const Json& source, Json& copy, std::string_view field, bool earliest) {
  const Json* from = member_of(source, field);
  auto source_time = from ? normalize_time_value(*from) : std::nullopt;
  // A source time that is missing or cannot be read never replaces the target's.
  if (!source_time) return false;
  const Json* to = member_of(copy, field);
  auto target_time = to ? normalize_time_value(*to) : std::nullopt;
  // Equal times keep the target's value and return false. With earliest set, a source on 1 May
  // replaces a target on 3 May; without it, the target's 3 May stays.
  if (target_time && (earliest ? !(*source_time < *target_time) : !(*source_time > *target_time))) return false;
  copy[std::string(field)] = *source_time;
  return true;
}

void merge_times(Json& copy, const Json& source) {
  if (truthy_field(source, "address") && !truthy_field(copy, "address")) copy["address"] = source.at("address");
  merge_time_field(source, copy, "remindTimeReturn", true);
  merge_time_field(source, copy, "remindTimeDebt", true);
  merge_time_field(source, copy, "lastTimePayBook", false);
  merge_time_field(source, copy, "lastTimeSupply", false);
  // The shorter period wins: 30 on the target and 14 on the source give 14. A source period of 0
  // or none is ignored.
  if (truthy_field(source, "buyingPeriod") &&
      (!truthy_field(copy, "buyingPeriod") ||
       number_field(copy, "buyingPeriod") > number_field(source, "buyingPeriod")))
    copy["buyingPeriod"] = source.at("buyingPeriod");
  // The last order goes with the last visit: it is taken from the source only if the source's
  // visit time was, so the two fields describe the same contact.
  if (merge_time_field(source, copy, "lastVisited", false))
    copy["lastOrderInfo"] = clone_field_value(source, "lastOrderInfo");
}

bool same_json_member(const Json& a, const Json& b, std::string_view key) {
  const Json* x = member_of(a, key);
  const Json* y = member_of(b, key);
  // Two absent members are equal, but an absent one and a present one differ, even if the present
  // one holds null or false.
  return (!x && !y) || (x && y && *x == *y);
}

}  // namespace

Json merge_redeem_histories(const Json& source, const Json& target) {
  std::vector<std::pair<std::int64_t, Json>> entries;
  for (const Json* list : {&source, &target}) {
    if (!list->is_array()) continue;
    for (const Json& entry : *list) {
      const Json* time = member_of(entry, "time");
      // An entry without a readable time gets 0 and so sorts among the oldest.
      entries.emplace_back(time ? time_value_to_millis(*time).value_or(0) : 0, entry);
    }
  }
  // The sort must be stable: the source was added first, so at equal times its entries enter the
  // running total first. The reversal at the end then lists them after the target's.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  double total = 0;
  for (auto& [_, entry] : entries) {
    if (!entry.is_object()) continue;
    const double point = number_field(entry, "point");
    const Json* type = member_of(entry, "type");
    // A source reward of 10 followed by a later target entry of another type with 4 points gives
    // totals 10 and 6; the result lists the 6 first. Old totalPoint values are overwritten.
    total += (type && *type == "reward") ? point : -point;
    entry["totalPoint"] = make_json_number(total);
  }
  Json merged = Json::array();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) merged.push_back(std::move(it->second));
  return merged;
}

Result<Json> check_merge_contacts_body(Json& body) {
  if (auto ok = trim_and_check_fields(body, kMergeRules); !ok) return fail(ok.error());
  return std::move(body);
}

Result<Json> merge_contacts(DbConn& conn, const Session& session, const Json& body) {
  const std::string from_id = body.at("fromId").get<std::string>();
  const std::string to_id = body.at("toId").get<std::string>();
  if (is_walk_in_customer(session, from_id) || is_walk_in_customer(session, to_id))
    return fail_code("CANT_MERGE_GUEST");
  if (from_id == to_id) return fail(make_invalid_data_error("Không thể hợp nhất 2 liên hệ giống nhau"));
  const std::vector<std::string> ids = {from_id, to_id};
  // Both guards get both ids, since open money on either side is enough to refuse the merge.
  if (auto ok = ensure_no_live_retained_change(conn, session.shopId, ids); !ok) return fail(ok.error());
  if (auto ok = ensure_no_order_debt_offset(conn, session.shopId, ids); !ok) return fail(ok.error());
  auto source = load_active_contact(conn, from_id, session.shopId);
  if (!source) return fail(source.error());
  auto target = load_active_contact(conn, to_id, session.shopId);
  if (!target) return fail(target.error());
  // A failed load was returned above; here the loads worked but one of the contacts was not found.
  if (!*source || !*target)
    return fail(make_invalid_data_error("Một trong hai liên hệ cần hợp nhất không tồn tại trong shop"));
  if (!same_json_member(**source, **target, "isCustomer") || !same_json_member(**source, **target, "isSupplier"))
    return fail_code("REQUIRE_SAME_TYPE_OF_CONTACT");

  Json changes = Json::object();
  add_sums(changes, **source, **target);
  Json copy = **target;
  merge_phones(copy, **source);
  merge_lists_and_note(copy, **source);
  merge_points(copy, **source);
  merge_times(copy, **source);
  // The search text is built from the merged copy, so this must follow the merge steps and come
  // before the fields are carried into changes.
  copy["textSearch"] = contact_search_text_of(copy);
  for (std::string_view key : kCopiedFields) changes[std::string(key)] = clone_field_value(copy, key);

  // The target is written before the source is switched off. If the second write fails, the first
  // is undone only by the caller's transaction.
  if (auto written = update_contact_by_id(conn, to_id, changes); !written) return fail(written.error());
  if (auto written = update_contact_by_id(conn, from_id, Json{{"active", false}}); !written)
    return fail(written.error());
  // The event carries the source as loaded, before it was deactivated, and the merged copy rather
  // than the target row read back.
  emit_event(conn, session, kMergeContacts,
             Json{{"fromContact", **source}, {"toContact", copy}, {"shopId", session.shopId}});
  emit_event(conn, session, kDeleteCustomer, Json{{"customer", **source}});
  return Json::object();
}

}  // namespace mirel
