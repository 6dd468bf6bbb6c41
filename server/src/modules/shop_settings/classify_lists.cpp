#include "modules/shop_settings/classify_lists.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>

#include "modules/mod/event_bus.hpp"
#include "text/json_fields.hpp"
#include "modules/shop_settings/money_sources.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kLabelMaxChars = 100;
constexpr std::size_t kNameMaxChars = 50;
constexpr std::size_t kColorMaxChars = 20;
// Below this magnitude a balance is rounding dust, not money.
constexpr double kNonZeroBalance = 0.000001;

bool is_label_list(std::string_view name) {
  return name == "productLabels" || name == "contactLabels" || name == "orderLabels" || name == "importLabels";
}

bool is_entry_id(const Json* value) { return value && (value->is_number() || value->is_string()); }

// An id as the key of mapSourceMoney and of the money-source columns: a text
// unchanged, a number in its JSON form.
std::string id_as_text(const Json& id) { return id.is_string() ? id.get<std::string>() : dump_json(id); }

// Label, name, color and amount of a create or update body, as far as both
// check them alike; `amount_may_be_null` for the update.
bool has_valid_entry_fields(const Json& body, bool amount_may_be_null) {
  if (!is_text_up_to(member_of(body, "label"), kLabelMaxChars)) return false;
  if (!is_text_up_to(member_of(body, "name"), kNameMaxChars)) return false;
  if (const Json* color = member_of(body, "color"); color && !is_text_up_to(color, kColorMaxChars)) return false;
  if (const Json* amount = member_of(body, "amount")) {
    if (amount->is_null()) return amount_may_be_null;
    if (!is_number_like(*amount)) return false;
  }
  return true;
}

// The object without `key`; the last member takes the removed member's place.
Json remove_key_moving_last(const Json& object, const std::string& key) {
  if (!object.contains(key)) return object;
  auto last = std::prev(object.end());
  Json out = Json::object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) {
      if (it != last) out[last.key()] = last.value();
    } else if (it != last) {
      out[it.key()] = it.value();
    }
  }
  return out;
}

}  // namespace

bool is_classify_list_name(std::string_view name) {
  return std::find(kClassifyListNames.begin(), kClassifyListNames.end(), name) != kClassifyListNames.end();
}

bool list_has_label_ignoring_case(const Json& list, std::string_view label) {
  if (!list.is_array()) return false;
  const std::string wanted = lower_case_full(label);
  for (const auto& entry : list) {
    const Json* existing = member_of(entry, "label");
    if (existing && existing->is_string() && lower_case_full(existing->get_ref<const std::string&>()) == wanted)
      return true;
  }
  return false;
}

std::int64_t random_group_contact_id() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::int64_t> distribution(0, 999'999'999);
  return distribution(generator) + 2;
}

std::int64_t draw_unused_group_contact_id(const Json& list, const std::function<std::int64_t()>& draw) {
  for (;;) {
    std::int64_t id = draw();
    Json candidate = id;
    bool taken = list.is_array() && std::any_of(list.begin(), list.end(), [&](const Json& entry) {
                   const Json* existing = member_of(entry, "id");
                   return existing && json_values_loosely_equal(*existing, candidate);
                 });
    if (!taken) return id;
  }
}

std::optional<std::string_view> classify_removal_event(std::string_view list_name) {
  if (list_name == "productCategories") return "Remove_Category_Product";
  if (list_name == "productLabels") return "Remove_Label_Product";
  if (list_name == "contactLabels") return "Remove_Label_Contact";
  if (list_name == "groupContacts") return "Remove_Group_Contact";
  return std::nullopt;
}

Result<Json> create_shop_classify(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object() || !has_valid_entry_fields(body, false)) return fail_code("validate");
  const std::string& label = body["label"].get_ref<const std::string&>();
  const std::string& name = body["name"].get_ref<const std::string&>();
  const Json* color = member_of(body, "color");
  const Json* amount = member_of(body, "amount");

  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return fail(tx.error());
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());

  const bool known = is_classify_list_name(name);
  Json list = known ? clone_json_array_field(*shop, name) : Json::array();
  if (known && list.size() >= kMaxClassifies)
    return fail_message("TOO_MANY_CLASSIFIES", fmt::format("Tối đa {} mục", kMaxClassifies));
  if (list_has_label_ignoring_case(list, label)) return fail_code("DOUBLE_CLASSIFY_GLOBAL");

  Json entry = Json::object();
  entry["id"] = generate_uuid();
  entry["label"] = label;
  if (is_label_list(name) && color) entry["color"] = *color;
  if (name == "groupContacts") entry["id"] = draw_unused_group_contact_id(list, random_group_contact_id);
  if (name == "productCategories") entry["count"] = 0;
  list.push_back(entry);

  Json payload = Json::object();
  if (name == "typesOfMoney") {
    // The opening balance is kept as a number whatever form it was sent in,
    // so that the source can later be given a new amount.
    Json opening = is_json_truthy(amount) ? make_json_number(read_json_f64(*amount)) : Json(0);
    Json balances = object_field_or_empty(*shop, "mapSourceMoney");
    balances[entry["id"].get<std::string>()] = opening;
    auto applied = apply_source_money_changes(*db, session.shopId, session.ownerId,
                                              {SourceMoneyChange{entry["id"], opening}}, "Create_Money");
    if (!applied) return fail(applied.error());
    payload["mapSourceMoney"] = std::move(balances);
  }

  Json changes = Json::object();
  if (known) changes[name] = list;
  if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  payload["classifies"] = std::move(list);
  return payload;
}

Result<Json> update_shop_classify(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object() || !is_entry_id(member_of(body, "id")) || !has_valid_entry_fields(body, true))
    return fail_code("validate");
  const Json& id = body["id"];
  const Json& label = body["label"];
  const std::string& name = body["name"].get_ref<const std::string&>();
  const Json* color = member_of(body, "color");
  const Json* amount = member_of(body, "amount");

  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return fail(tx.error());
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());

  const bool known = is_classify_list_name(name);
  Json list = known ? clone_json_array_field(*shop, name) : Json::array();
  const bool new_amount = amount && is_number_like(*amount) && read_json_f64(*amount) >= 0;
  std::optional<Json> balances;
  for (auto& entry : list) {
    const Json* entry_id = member_of(entry, "id");
    if (!entry_id || !json_values_loosely_equal(*entry_id, id)) continue;
    if (is_label_list(name)) entry["color"] = color ? *color : Json(nullptr);
    if (name == "typesOfMoney") {
      if (!balances) balances = object_field_or_empty(*shop, "mapSourceMoney");
      if (new_amount) {
        const std::string key = id_as_text(*entry_id);
        const double target = read_json_f64(*amount);
        auto stored = balances->find(key);
        // Without a stored number the difference cannot be known; the
        // writer refuses the text "NaN".
        Json difference =
            stored != balances->end() && stored->is_number() ? Json(target - read_json_f64(*stored)) : Json("NaN");
        auto applied = apply_source_money_changes(*db, session.shopId, session.ownerId,
                                                  {SourceMoneyChange{*entry_id, difference}}, "Assign_Money");
        if (!applied) return fail(applied.error());
        (*balances)[key] = make_json_number(target);
      }
    }
    if (!is_json_truthy(member_of(entry, "noChange"))) entry["label"] = label;
  }

  if (known) {
    Json changes = Json::object();
    changes[name] = list;
    if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  }
  if (auto st = tx->commit(); !st) return fail(st.error());
  Json payload = Json::object();
  if (balances) payload["mapSourceMoney"] = std::move(*balances);
  payload["classifies"] = std::move(list);
  return payload;
}

Result<Json> delete_shop_classify(AppState& state, const Session& session, const Json& body) {
  return delete_shop_classify(state, session, body,
                              [](DbConn& conn, const Session& s, std::string_view event, const Json& payload) {
                                emit_event(conn, s, event, payload);
                              });
}

Result<Json> delete_shop_classify(AppState& state, const Session& session, const Json& body, const RaiseEvent& raise) {
  if (!body.is_object() || !is_entry_id(member_of(body, "id"))) return fail_code("validate");
  const Json* name_value = member_of(body, "name");
  if (!name_value || !name_value->is_string()) return fail_code("validate");
  const Json& id = body["id"];
  const std::string& name = name_value->get_ref<const std::string&>();

  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return fail(tx.error());
  auto shop = select_row_by_pk(*db, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail_code("NOT_EXIST_SHOP");

  const bool known = is_classify_list_name(name);
  Json list = known ? clone_json_array_field(**shop, name) : Json::array();
  auto found = std::find_if(list.begin(), list.end(), [&](const Json& entry) {
    const Json* entry_id = member_of(entry, "id");
    return entry_id && json_values_loosely_equal(*entry_id, id) && !is_json_truthy(member_of(entry, "noChange"));
  });

  Json changes = Json::object();
  if (found != list.end()) {
    if (name == "typesOfMoney") {
      // A source stays while anything still accounts for it: cash-book
      // entries, lines of a shift, or money it holds.
      const std::string key = id_as_text(id);
      auto cash_rows = count_rows_where(
          *db, "CashBooks", {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("typeOfMoneyId", key)});
      if (!cash_rows) return fail(cash_rows.error());
      auto shift_rows = count_rows_where(
          *db, "ShiftLines", {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("typeOfMoneyId", key)});
      if (!shift_rows) return fail(shift_rows.error());
      Json balances = object_field_or_empty(**shop, "mapSourceMoney");
      auto held = read_source_balance(member_of(balances, key));
      const bool funded = held && std::fabs(*held) >= kNonZeroBalance;
      if (*cash_rows > 0 || *shift_rows > 0 || funded) return fail_code("CAN_NOT_REMOVE_TYPE_OF_MONEY_WHEN_EXIST");
      changes["mapSourceMoney"] = remove_key_moving_last(balances, key);
    } else if (auto event = classify_removal_event(name)) {
      Json payload = Json::object();
      payload["id"] = id;
      payload["shopId"] = session.shopId;
      raise(*db, session, *event, payload);
    }
    list.erase(found);
  }

  if (known) changes[name] = list;
  if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  Json payload = Json::object();
  payload["classifies"] = std::move(list);
  return payload;
}

Result<Json> update_extra_classifies_income_fee(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  const Json* type = member_of(body, "type");
  if (!type || !type->is_string()) return fail_code("validate");
  const std::string& kind = type->get_ref<const std::string&>();
  if (kind != "INCOME" && kind != "FEE") return fail_code("validate");
  const Json* ids = member_of(body, "activeIds");
  if (!ids || !ids->is_array() || !std::all_of(ids->begin(), ids->end(), [](const Json& v) { return v.is_string(); }))
    return fail_code("validate");

  auto db = lock_database(state);
  auto shop = select_row_by_pk(*db, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail_code("NOT_EXIST_SHOP");
  Json changes = Json::object();
  changes[kind == "INCOME" ? "extraClassifiesIncome" : "extraClassifiesFee"] = *ids;
  if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  return Json::object();
}

Response create_shop_classify_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, create_shop_classify);
}
Response update_shop_classify_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_shop_classify);
}
Response delete_shop_classify_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, [](AppState& s, const Session& session, const Json& body) {
    return delete_shop_classify(s, session, body);
  });
}
Response update_extra_classifies_income_fee_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_extra_classifies_income_fee);
}

}  // namespace mirel
