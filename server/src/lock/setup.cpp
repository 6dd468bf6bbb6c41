/*
 * Creates the installation's one shop and reports whether a shop and a PIN exist. setup_handler
 * checks the request into a SetupInput, and create_local_shop then writes the shop row, its
 * companion rows, the LocalKV ids and the PIN hash in one transaction. The "shopId" key marks the
 * installation as set up: it is tested before anything is written, and local status reads the same
 * key. The session token comes last, so a failed set-up leaves no live session.
 */
#include "lock/setup.hpp"

#include <array>
#include <initializer_list>
#include <string_view>

#include "app/seeds.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "lock/pin.hpp"
#include "store/metadata.hpp"
#include "text/json_fields.hpp"
#include "shop/shop_record.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {
constexpr std::size_t kMaxShopNameChars = 150;
constexpr std::string_view kWalkInName = "Khách lẻ";
constexpr std::string_view kWalkInPhone = "0999999999";
constexpr std::string_view kOwnerNameInShop = "Chủ Shop";
// Compared with the seed row's whole label, so a seed whose label is worded differently would be
// kept.
constexpr std::string_view kExcludedMoneyType = "Ví điện tử";

// The keys a label list of the Shops row keeps of each MetaData row.
Json label_entries(const Json& rows) {
  Json out = Json::array();
  for (const auto& row : rows)
    out.push_back(pick_json_fields(row, {"id", "groupKey", "label", "noChange", "createdAt", "updatedAt"}));
  return out;
}

Result<Json> load_labels(DbConn& conn, std::string_view group) {
  auto rows = load_metadata_group(conn, group);
  if (!rows) return fail(rows.error());
  return label_entries(*rows);
}
}  // namespace

namespace {

// The Shops row of a new shop: its name, owner, a new shop code, and the
// seed lists of money sources (but the e-wallet) and income, fee, import and
// export categories.
Result<Json> new_shop_record(DbConn& conn, const SetupInput& input, const std::string& owner_id) {
  // The rows are loaded here rather than through load_labels because the e-wallet must be dropped
  // before the label keys are picked.
  auto money = load_metadata_group(conn, "initTypesOfMoney");
  if (!money) return fail(money.error());
  Json money_rows = Json::array();
  for (auto& row : *money)
    if (text_member(row, "label") != kExcludedMoneyType) money_rows.push_back(row);
  const std::string shop_code = random_string_from(CODE_DIGITS, 6);
  Json record = Json::object();
  record["shopName"] = input.shopName;
  record["ownerId"] = owner_id;
  record["shopCode"] = shop_code;
  record["noCustomer"] = 1;
  record["currency"] = "VND";
  record["businessTypeIds"] = Json(input.businessTypeIds);
  record["typesOfMoney"] = label_entries(money_rows);
  // Pairs each Shops column with the MetaData group that seeds it. A group that fails to load
  // abandons the whole record, since the caller then returns before its commit.
  for (const auto& [column, group] :
       {std::pair{"feeClassifies", "initFeeClassifies"}, std::pair{"incomeClassifies", "initIncomeClassifies"},
        std::pair{"importClassifies", "initImportClassifies"}, std::pair{"exportClassifies", "initExportClassifies"}}) {
    auto labels = load_labels(conn, group);
    if (!labels) return fail(labels.error());
    record[column] = std::move(*labels);
  }
  return record;
}

// The rows every shop starts with beside its own: the owner as employee, the
// walk-in customer (whose id is the shop's) and the settings row.
Status insert_shop_companions(DbConn& conn, const std::string& shop_id, const std::string& owner_id) {
  // The same owner_id goes into the shop row, this employee row, the walk-in's employeeId and the
  // LocalKV "ownerId", so all four must keep naming one user.
  Json owner = Json::object();
  owner["userId"] = owner_id;
  owner["shopId"] = shop_id;
  owner["roles"] = SEEDS().adminRole;
  owner["nameUserInShop"] = kOwnerNameInShop;
  owner["active"] = true;
  if (auto r = insert_row(conn, "Employees", owner); !r) return fail(r.error());

  // Made once and kept, because the row's contactCode and its search text must carry the same
  // code.
  const std::string contact_code = make_short_code();
  Json walk_in = Json::object();
  walk_in["contactId"] = shop_id;
  walk_in["shopId"] = shop_id;
  walk_in["employeeId"] = owner_id;
  walk_in["fullName"] = kWalkInName;
  walk_in["phone"] = kWalkInPhone;
  walk_in["contactCode"] = contact_code;
  walk_in["textSearch"] = normalize_search_text({kWalkInPhone, kWalkInName, std::string_view(contact_code)});
  if (auto r = insert_row(conn, "Contacts", walk_in); !r) return fail(r.error());

  Json settings = Json::object();
  settings["shopId"] = shop_id;
  settings["taxDataStatus"] = "completed";
  if (auto r = insert_row(conn, kSettingShopsTable, settings); !r) return fail(r.error());
  return {};
}

}  // namespace

Result<SetupOutcome> create_local_shop(DbConn& conn, const SetupInput& input) {
  // Tested before the transaction begins. The caller's database lock keeps another set-up from
  // slipping in between this read and the writes below.
  auto existing = kv_get(conn, "shopId");
  if (!existing) return fail(existing.error());
  if (*existing) return fail(make_invalid_data_error("Máy này đã có cửa hàng"));

  // Each failure from here on returns before the commit, so the rows, the ids and the PIN hash
  // take effect together or not at all.
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  const std::string owner_id = generate_uuid();
  auto record = new_shop_record(conn, input, owner_id);
  if (!record) return fail(record.error());
  auto shop = insert_row(conn, kShopsTable, *record);
  if (!shop) return fail(shop.error());
  // The record was built without a shopId, so the id is taken from the row that insert_row hands
  // back. The companions and LocalKV both depend on it.
  const Json& shop_id_value = field_or_null(*shop, "shopId");
  if (!shop_id_value.is_string()) fatal("Shops row inserted without a text shopId");
  const std::string shop_id = shop_id_value.get<std::string>();
  if (auto r = insert_shop_companions(conn, shop_id, owner_id); !r) return fail(r.error());

  if (auto r = kv_set(conn, "ownerId", owner_id); !r) return fail(r.error());
  if (auto r = kv_set(conn, "shopId", shop_id); !r) return fail(r.error());
  // An empty PIN stores no hash, and verify_pin then accepts whatever is entered. Storing it
  // inside the transaction means a shop never appears without the PIN chosen for it.
  if (!input.pin.empty())
    if (auto r = store_pin_hash(conn, input.pin); !r) return fail(r.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return SetupOutcome{shop_id, owner_id};
}

Response setup_handler(const AppStatePtr& state, Request& req) {
  auto body = bind_json_body(req, {{"shopName", FieldKind::Text, true},
                                   {"pin", FieldKind::Text, true},
                                   {"businessTypeIds", FieldKind::List, false, true}});
  if (!body) return std::move(body.error());
  SetupInput input;
  // A list that is absent or not an array leaves businessTypeIds empty, and set-up goes on without
  // it.
  if (auto it = body->find("businessTypeIds"); it != body->end() && it->is_array()) {
    // Exactly kMaxShopListEntries entries still pass. List errors answer as plain text with status
    // 422 and come before the name and PIN checks, whose errors go through error_response.
    if (it->size() > kMaxShopListEntries)
      return plain_text_response(422,
                                 "Failed to deserialize the JSON body into the target type: businessTypeIds: "
                                 "invalid length " +
                                     std::to_string(it->size()) + ", expected at most " +
                                     std::to_string(kMaxShopListEntries) + " elements");
    for (std::size_t i = 0; i < it->size(); ++i) {
      const Json& id = (*it)[i];
      if (!id.is_string())
        return plain_text_response(422, "Failed to deserialize the JSON body into the target type: businessTypeIds[" +
                                            std::to_string(i) + "]: invalid type, expected a string");
      input.businessTypeIds.push_back(id.get<std::string>());
    }
  }

  // `name` is a view into the body's text, so the body must stay unchanged until the name is
  // copied into the input below.
  std::string_view name = trim_unicode_whitespace((*body)["shopName"].get_ref<const std::string&>());
  // The limit counts code points, not bytes: a precomposed "ủ" takes three bytes in UTF-8 but
  // counts once. The length is measured after trimming, so outer blanks cost nothing.
  if (name.empty() || utf8_to_u32(name).size() > kMaxShopNameChars)
    return error_response(make_invalid_data_error("Tên cửa hàng không hợp lệ"));
  input.shopName = std::string(name);
  input.pin = (*body)["pin"].get<std::string>();
  // Empty is let through because it means no PIN.
  if (!input.pin.empty() && !is_valid_pin_format(input.pin))
    return error_response(make_invalid_data_error("Mã PIN gồm 4-8 chữ số"));

  // Declared outside the block so that the result outlives the database lock.
  Result<SetupOutcome> outcome;
  {
    auto db = lock_database_for_request(*state);
    if (!db) return error_response(db.error());
    outcome = create_local_shop(**db, input);
  }
  if (!outcome) return error_response(outcome.error());
  // The token is issued only after the commit, and after the database lock is
  // released: no two of the state's locks are held at once.
  std::string token = issue_session_token(*state);
  return ok_response(build_unlock_reply(token, outcome->shopId, outcome->ownerId));
}

Result<Json> read_local_status(DbConn& conn) {
  auto shop = kv_get(conn, "shopId");
  if (!shop) return fail(shop.error());
  auto pin = kv_get(conn, kPinHashKey);
  if (!pin) return fail(pin.error());
  // Only the presence of each key is reported; the stored hash itself never leaves this function.
  return Json{{"hasShop", shop->has_value()}, {"hasPin", pin->has_value()}};
}

Response local_status_handler(const AppStatePtr& state, Request&) {
  auto db = lock_database_for_request(*state);
  if (!db) return error_response(db.error());
  return respond(read_local_status(**db));
}

}  // namespace mirel
