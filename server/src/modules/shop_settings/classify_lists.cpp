/*
 * Creates, renames and deletes entries of the shop's classify lists and stores the extra income
 * and fee category ids. A request is checked first, then its list name is resolved to a known
 * constant, and the edit runs as a callback under edit_named_list, which also serves unknown names
 * with a throwaway empty list. Money sources need extra work because each has a balance in
 * mapSourceMoney: creating one books its opening amount, updating books the difference, and
 * deletion is refused while it is in use. Those steps run inside the list edit, so their failure
 * also fails the edit.
 */
#include "modules/shop_settings/classify_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "modules/mod/event_bus.hpp"
#include "modules/events/shop_settings.hpp"
#include "modules/shop_settings/money_sources.hpp"
#include "modules/shop_settings/named_lists.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kClassifyLabelMaxChars = 100;
constexpr std::size_t kNameMaxChars = 50;
constexpr std::size_t kColorMaxChars = 20;
// Below this magnitude a balance is rounding dust, not money.
constexpr double kNonZeroBalance = 0.000001;
// The one list whose entries have balances in mapSourceMoney, so each route handles it separately.
constexpr std::string_view kMoneySources = "typesOfMoney";

// Entries of these four lists carry a color; for the other lists a color in the request is checked
// but not stored.
bool is_label_list(std::string_view name) {
  return name == "productLabels" || name == "contactLabels" || name == "orderLabels" || name == "importLabels";
}

bool is_entry_id(const Json* value) { return value && (value->is_number() || value->is_string()); }

// The checked body of a create or an update.
struct ClassifyChange {
  // When this is empty, names() is false for every list, so the steps for particular lists are
  // skipped.
  std::optional<std::string_view> list;  // none: a name that is no list
  std::string name;
  // The three pointers refer into the request body, which must outlive this struct. Color and
  // amount stay null when not sent.
  const Json* label = nullptr;
  const Json* color = nullptr;
  const Json* amount = nullptr;
  bool names(std::string_view list_name) const { return list == list_name; }
};

// Label, name, color and amount as create and update both check them; an
// update may send a null amount and must name the entry by id.
Result<ClassifyChange> read_classify_change(const Json& body, bool is_update) {
  if (!body.is_object()) return fail_code("validate");
  if (is_update && !is_entry_id(member_of(body, "id"))) return fail_code("validate");
  ClassifyChange change;
  change.label = member_of(body, "label");
  change.color = member_of(body, "color");
  change.amount = member_of(body, "amount");
  const Json* name = member_of(body, "name");
  if (!is_text_up_to(change.label, kClassifyLabelMaxChars) || !is_text_up_to(name, kNameMaxChars)) return fail_code("validate");
  if (change.color && !is_text_up_to(change.color, kColorMaxChars)) return fail_code("validate");
  // A null amount is fine for an update, where it leaves the balance alone, but fails a create.
  // Any other value must be number-like.
  if (change.amount && !(change.amount->is_null() ? is_update : is_number_like(*change.amount)))
    return fail_code("validate");
  change.name = name->get<std::string>();
  change.list = classify_list_name(change.name);
  return change;
}

// Runs `edit` on the list a route names: a stored list through
// edit_shop_list; for a name that is no list, on an empty list that is never
// stored (the shop must exist all the same; `touch` writes no column, which
// stamps the row's updatedAt). Gives the list.
Result<Json> edit_named_list(DbConn& conn, const Session& session, std::optional<std::string_view> list, bool touch,
                             const ShopListEdit& edit) {
  // For an unknown name the edit still runs, on a fresh array. A create there answers with its one
  // new entry although nothing is stored, while an update or delete finds nothing to change.
  if (list) return edit_shop_list(conn, session.shopId, *list, edit);
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"shopId"});
  if (!shop) return fail(shop.error());
  Json entries = Json::array();
  // The edit comes before the touch, so a refused edit does not stamp the row.
  if (auto edited = edit(entries); !edited) return fail(edited.error());
  if (touch)
    if (auto written = update_shop_row(conn, session.shopId, Json::object()); !written) return fail(written.error());
  return entries;
}

// The shop's balances (mapSourceMoney).
Result<Json> read_balances(DbConn& conn, const Session& session) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"mapSourceMoney"});
  if (!shop) return fail(shop.error());
  return object_field_or_empty(*shop, "mapSourceMoney");
}

// `list` must be the entries before the new one is added, as a contact group's id is drawn against
// them.
Json new_entry(const ClassifyChange& change, const Json& list) {
  Json entry = Json::object();
  entry["id"] = generate_uuid();
  entry["label"] = *change.label;
  if (change.list && is_label_list(*change.list) && change.color) entry["color"] = *change.color;
  // Contact groups have numeric ids, so the UUID set above is replaced.
  if (change.names("groupContacts")) entry["id"] = draw_unused_group_contact_id(list, random_group_contact_id);
  if (change.names("productCategories")) entry["count"] = 0;
  return entry;
}

// A new money source opens with its amount (kept as a number whatever form
// it was sent in, so that the source can later be given a new amount).
// Gives the balances with the new source.
Result<Json> open_money_source(DbConn& conn, const Session& session, const Json& id, const Json* amount) {
  // A missing or falsy amount opens the source at 0; the text "150" opens it at the number 150.
  Json opening = is_json_truthy(amount) ? make_json_number(read_json_f64(*amount)) : Json(0);
  // This copy of the balances is for the answer and is not written back here. The booking itself
  // goes through apply_source_money_changes.
  auto balances = read_balances(conn, session);
  if (!balances) return fail(balances.error());
  (*balances)[id.get<std::string>()] = opening;
  auto applied = apply_source_money_changes(conn, session.shopId, session.ownerId, {SourceMoneyChange{id, opening}},
                                            kCreateMoneyAction);
  if (!applied) return fail(applied.error());
  return balances;
}

// A money source given a new amount: the difference is booked. Without a
// stored number the difference cannot be known; the writer refuses the text
// "NaN".
Status reassign_money_source(DbConn& conn, const Session& session, const Json& id, double target, Json& balances) {
  // An entry's id may be a number, but the keys of a JSON object are texts.
  const std::string key = json_text_null_as_empty(id);
  const Json* stored = member_of(balances, key);
  // With 100 stored and a target of 30, a difference of -70 is booked.
  Json difference = stored && stored->is_number() ? Json(target - read_json_f64(*stored)) : Json("NaN");
  auto applied = apply_source_money_changes(conn, session.shopId, session.ownerId, {SourceMoneyChange{id, difference}},
                                            kAssignMoneyAction);
  if (!applied) return applied;
  // Updated only after the booking succeeded. The caller passes the same copy for each matching
  // entry, so a second entry with this id books a difference of 0 instead of repeating the first.
  balances[key] = make_json_number(target);
  return {};
}

// A source stays while anything still accounts for it: cash-book entries,
// lines of a shift, or money it holds. Otherwise its balance goes.
Status drop_money_source(DbConn& conn, const Session& session, const Json& id) {
  const std::string key = json_text_null_as_empty(id);
  // Both counts are limited to this shop as well as to the source.
  std::vector<StoreFilter> of_source = {StoreFilter::Eq("shopId", session.shopId),
                                        StoreFilter::Eq("typeOfMoneyId", key)};
  auto cash_rows = count_rows_where(conn, "CashBooks", of_source);
  if (!cash_rows) return fail(cash_rows.error());
  auto shift_rows = count_rows_where(conn, "ShiftLines", of_source);
  if (!shift_rows) return fail(shift_rows.error());
  auto balances = read_balances(conn, session);
  if (!balances) return fail(balances.error());
  auto held = read_source_balance(member_of(*balances, key));
  // The magnitude is tested, so a debt of -5 blocks the removal just as 5 does, while 0.0000001
  // does not.
  const bool funded = held && std::fabs(*held) >= kNonZeroBalance;
  if (*cash_rows > 0 || *shift_rows > 0 || funded) return fail_code("CAN_NOT_REMOVE_TYPE_OF_MONEY_WHEN_EXIST");
  erase_key_moving_last(*balances, key);
  // Writes only the balances; the entry itself is taken out of the list by the caller.
  return update_shop_row(conn, session.shopId, Json{{"mapSourceMoney", std::move(*balances)}});
}

// The answer of a create or an update: the balances when a money source was
// touched, then the list.
Result<Json> classifies_payload(Result<Json> list, std::optional<Json> balances) {
  // A failed edit is passed on as it is, and any balances gathered before the failure are dropped.
  if (!list) return fail(list.error());
  Json payload = Json::object();
  if (balances) payload["mapSourceMoney"] = std::move(*balances);
  payload["classifies"] = std::move(*list);
  return payload;
}

}  // namespace

std::optional<std::string_view> classify_list_name(std::string_view name) {
  auto found = std::find(kClassifyListNames.begin(), kClassifyListNames.end(), name);
  if (found == kClassifyListNames.end()) return std::nullopt;
  // Returns the constant's own view rather than `name`, so the result stays valid after the
  // request text is gone.
  return *found;
}

std::int64_t random_group_contact_id() {
  // One generator per thread, seeded on first use, so that concurrent requests share no state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> distribution(0, 999'999'999);
  // The shift by 2 keeps 0 and 1 from ever being drawn.
  return distribution(generator) + 2;
}

std::int64_t draw_unused_group_contact_id(const Json& list, const std::function<std::int64_t()>& draw) {
  // There is no limit on the attempts: `draw` must sooner or later give a free id, and one that
  // kept repeating a taken id would never return.
  for (;;) {
    const Json candidate = draw();
    bool taken = list.is_array() && std::any_of(list.begin(), list.end(), [&](const Json& entry) {
                   const Json* existing = member_of(entry, "id");
                   // Compared loosely, so a stored text "7" also blocks the number 7.
                   return existing && json_values_loosely_equal(*existing, candidate);
                 });
    if (!taken) return candidate.get<std::int64_t>();
  }
}

// Money sources have no event here; their deletion goes through drop_money_source instead.
std::optional<std::string_view> classify_removal_event(std::string_view list_name) {
  if (list_name == "productCategories") return kRemoveCategoryProduct;
  if (list_name == "productLabels") return kRemoveLabelProduct;
  if (list_name == "contactLabels") return kRemoveLabelContact;
  if (list_name == "groupContacts") return kRemoveGroupContact;
  return std::nullopt;
}

Result<Json> create_shop_classify(DbConn& conn, const Session& session, const Json& body) {
  auto change = read_classify_change(body, false);
  if (!change) return fail(change.error());
  const std::string& label = change->label->get_ref<const std::string&>();
  // Filled by the callback, so it may be read only after the edit has returned. It stays empty for
  // lists other than the money sources.
  std::optional<Json> balances;
  auto list = edit_named_list(conn, session, change->list, true, [&](Json& entries) -> Status {
    // All entries count towards the cap, and a full list is reported before a duplicate label.
    if (entries.size() >= kShopListCap) return fail(too_many_classifies_error());
    if (has_label_ignoring_case(entries, label)) return fail_code("DOUBLE_CLASSIFY_GLOBAL");
    // The entry is added before its money is booked, because the booking takes the generated id
    // from the end of the list.
    entries.push_back(new_entry(*change, entries));
    if (!change->names(kMoneySources)) return {};
    auto opened = open_money_source(conn, session, entries.back()["id"], change->amount);
    if (!opened) return fail(opened.error());
    balances = std::move(*opened);
    return {};
  });
  return classifies_payload(std::move(list), std::move(balances));
}

Result<Json> update_shop_classify(DbConn& conn, const Session& session, const Json& body) {
  auto change = read_classify_change(body, true);
  if (!change) return fail(change.error());
  // read_classify_change has proved that the id exists, which the const operator[] requires.
  const Json& id = body["id"];
  const Json* amount = change->amount;
  // A missing, null or negative amount leaves the balance untouched, while 0 is a real target that
  // empties the source.
  const bool new_amount = amount && is_number_like(*amount) && read_json_f64(*amount) >= 0;
  std::optional<Json> balances;
  auto list = edit_named_list(conn, session, change->list, false, [&](Json& entries) -> Status {
    // There is no early exit, so every entry with a matching id is changed. When none matches, the
    // list comes back as it was, without balances.
    for (auto& entry : entries) {
      const Json* entry_id = member_of(entry, "id");
      if (!entry_id || !json_values_loosely_equal(*entry_id, id)) continue;
      // A label updated without a color loses the one it had. The list name can be dereferenced
      // because an unknown name gives no entries to loop over.
      if (is_label_list(*change->list)) entry["color"] = change->color ? *change->color : Json(nullptr);
      if (change->names(kMoneySources)) {
        // Read once, at the first match; later matches go on from the updated copy.
        if (!balances) {
          auto read = read_balances(conn, session);
          if (!read) return fail(read.error());
          balances = std::move(*read);
        }
        if (new_amount)
          if (auto r = reassign_money_source(conn, session, *entry_id, read_json_f64(*amount), *balances); !r) return r;
      }
      // `noChange` protects only the label: the color and the amount above are applied regardless.
      if (!truthy_field(entry, "noChange")) entry["label"] = *change->label;
    }
    return {};
  });
  return classifies_payload(std::move(list), std::move(balances));
}

Result<Json> delete_shop_classify(DbConn& conn, const Session& session, const Json& body) {
  return delete_shop_classify(conn, session, body,
                              [](DbConn& c, const Session& s, std::string_view event, const Json& payload) {
                                emit_event(c, s, event, payload);
                              });
}

Result<Json> delete_shop_classify(DbConn& conn, const Session& session, const Json& body, const RaiseEvent& raise) {
  const Json* id = member_of(body, "id");
  const Json* name = member_of(body, "name");
  if (!is_entry_id(id) || !name || !name->is_string()) return fail_code("validate");
  const auto list_name = classify_list_name(name->get_ref<const std::string&>());
  auto list = edit_named_list(conn, session, list_name, true, [&](Json& entries) -> Status {
    // Takes the first match that is not marked `noChange`. If there is none, the request still
    // succeeds and answers with the unchanged list.
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Json& entry) {
      const Json* entry_id = member_of(entry, "id");
      return entry_id && json_values_loosely_equal(*entry_id, *id) && !truthy_field(entry, "noChange");
    });
    if (found == entries.end()) return {};
    if (list_name == kMoneySources) {
      // Runs before the entry is erased, so a source still in use is refused while the list is
      // whole. It does not touch `entries`, so `found` stays valid.
      if (auto dropped = drop_money_source(conn, session, *id); !dropped) return dropped;
    } else if (auto event = classify_removal_event(*list_name)) {
      // Raised while the entry is still in the list, with the id in the form the request sent.
      raise(conn, session, *event, Json{{"id", *id}, {"shopId", session.shopId}});
    }
    entries.erase(found);
    return {};
  });
  if (!list) return fail(list.error());
  return Json{{"classifies", std::move(*list)}};
}

Result<Json> update_extra_classifies_income_fee(DbConn& conn, const Session& session, const Json& body) {
  const Json* type = member_of(body, "type");
  if (!type || (*type != "INCOME" && *type != "FEE")) return fail_code("validate");
  const Json* ids = member_of(body, "activeIds");
  // The size is tested first, so an oversized array is refused without scanning its elements.
  if (!ids || !ids->is_array() || ids->size() > kMaxShopListEntries ||
      !std::all_of(ids->begin(), ids->end(), [](const Json& v) { return v.is_string(); }))
    return fail_code("validate");
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"shopId"});
  if (!shop) return fail(shop.error());
  // The column is one of two fixed names and never text from the request.
  const char* column = *type == "INCOME" ? "extraClassifiesIncome" : "extraClassifiesFee";
  // Replaces the stored ids as a whole, so an empty array clears them. The ids are not compared
  // with the entries of the income or fee lists.
  if (auto st = update_shop_row(conn, session.shopId, Json{{column, *ids}}); !st) return fail(st.error());
  return Json::object();
}

}  // namespace mirel
