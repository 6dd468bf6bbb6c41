/*
 * Checks a rent-information request and writes it to product rows. Reading the body gives a
 * RentInfoUpdate, and the write then takes one of two paths: it replaces the metaInfo of one row
 * whole, or merges the rent-availability keys into the metaInfo of each active row in the group.
 * The write does not check the values again, so a caller that fills a RentInfoUpdate itself must
 * have them checked first.
 */
#include "modules/product/rent_info.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/product/group_body.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr FieldRule kRentInfoRules[] = {{"productId", FieldKind::NonEmptyText, true, false}};
constexpr std::array<std::string_view, 3> kRentAmountKeys = {"depositHoldDate", "depositWarrant",
                                                             "depreciationPerRent"};
// The rent-availability keys group mode sets or clears, in this order.
constexpr std::array<std::string_view, 3> kRentGroupKeys = {"rentInventoryMode", "readyForRentAfterDays",
                                                            "readyForRentAfterHours"};

// Zero passes, and so does a text such as " 5 ", since it is trimmed before parsing; -1, true and
// a text that does not parse are refused.
bool is_rent_amount(const Json* value) {
  if (!value || value->is_null()) return true;
  if (value->is_number()) return value->get<double>() >= 0;
  if (!value->is_string()) return false;
  auto n = parse_decimal_number(trim_unicode_whitespace(value->get_ref<const std::string&>()));
  return n && *n >= 0;
}

bool is_rent_day_count(const Json* value) {
  return !value || value->is_null() || *value == "offset" || *value == "count";
}

// An empty result has two meanings, told apart by `valid`: it stays true when the action is
// missing or no text, and turns false for a text that is neither of the two known words.
std::optional<RentGroupAction> group_action_of(const Json& body, bool& valid) {
  const Json* action = member_of(body, "rentMetaInfoAction");
  valid = true;
  if (!action || !action->is_string()) return std::nullopt;
  if (*action == "set") return RentGroupAction::Set;
  if (*action == "clear") return RentGroupAction::Clear;
  valid = false;
  return std::nullopt;
}

// A row's metaInfo with the group keys cleared and, for "set", the request's.
Json regrouped_meta_info(const Json& stored, const RentInfoUpdate& update) {
  Json meta = stored.is_object() ? stored : Json::object();
  // Clearing comes first for "set" too, so a key the request omits or gives as null ends up absent
  // instead of keeping its old value: with readyForRentAfterDays 3 stored and only
  // rentInventoryMode sent, the 3 is gone.
  for (std::string_view key : kRentGroupKeys) meta.erase(std::string(key));
  if (update.group_action != RentGroupAction::Set) return meta;
  for (std::string_view key : kRentGroupKeys) {
    const Json* value = member_of(update.meta_info, key);
    if (value && !value->is_null()) meta[std::string(key)] = *value;
  }
  return meta;
}

}  // namespace

bool is_valid_rent_meta_info(const Json& meta_info) {
  if (!meta_info.is_object()) return true;
  for (std::string_view key : kRentAmountKeys) {
    if (!is_rent_amount(member_of(meta_info, key))) return false;
  }
  return is_rent_day_count(member_of(meta_info, "typeCountRentDays"));
}

Result<RentInfoUpdate> read_rent_info_update(Json& body) {
  if (auto ok = check_fields(body, kRentInfoRules); !ok) return fail(ok.error());
  RentInfoUpdate update{text_member(body, "productId"), Json::object(), std::nullopt};
  if (const Json* meta = truthy_member_of(body, "metaInfo")) {
    if (!meta->is_object()) return fail_validate();
    update.meta_info = *meta;
  }
  if (!is_valid_rent_price_table(member_of(update.meta_info, "priceRentTables")) ||
      !is_valid_rent_meta_info(update.meta_info))
    return fail_validate();
  bool valid_action = true;
  auto action = group_action_of(body, valid_action);
  if (!valid_action) return fail_validate();
  // The action has been checked by now, so an unknown word is refused even without group mode.
  // Only the boolean counts: the text "true" leaves group_action empty.
  if (field_or_null(body, "applyToGroup") == true) update.group_action = action;
  return update;
}

Result<Json> update_rent_info(DbConn& conn, const Session& session, const RentInfoUpdate& update) {
  auto product = get_product_or_not_exist(conn, session.shopId, update.product_id,
                                          std::vector<FieldName>{"productId", "groupId"});
  if (!product) return fail(product.error());
  // Read once, so that all rows of a group get the same time.
  const std::string now = format_now_iso();
  const std::string group_id = text_member(*product, "groupId");
  // A group request for a product without a group also lands here and replaces the whole metaInfo,
  // not just the group keys.
  if (!update.group_action || group_id.empty()) {
    auto changed = update_rows(conn, kProductsTable, Json{{"metaInfo", update.meta_info}, {"lastUpdatedAt", now}},
                               {StoreFilter::Eq("productId", update.product_id),
                                StoreFilter::Eq("shopId", session.shopId)});
    if (!changed) return fail(changed.error());
    return Json::object();
  }
  auto rows = select_products_with_columns(
      conn,
      {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("groupId", group_id),
       StoreFilter::Eq("active", true)},
      std::vector<FieldName>{"productId", "metaInfo"}, {});
  if (!rows) return fail(rows.error());
  // Rows are written one by one because each keeps its own other metaInfo keys. The first failure
  // returns at once with earlier rows already written, so undoing them is left to the caller's
  // transaction.
  for (const Json& row : *rows) {
    Json changes = {{"metaInfo", regrouped_meta_info(field_or_null(row, "metaInfo"), update)}, {"lastUpdatedAt", now}};
    auto changed = update_rows(conn, kProductsTable, changes,
                               {StoreFilter::Eq("productId", field_or_null(row, "productId")),
                                StoreFilter::Eq("shopId", session.shopId)});
    if (!changed) return fail(changed.error());
  }
  return Json::object();
}

}  // namespace mirel
