/*
 * Saves and serves one JSON object held in a column of the shop's settings row, with the config
 * argument choosing the column, the rules and the reply key. A save goes from parsing to checking,
 * reading, merging and writing, and each failure ends it before the next step. Both functions take
 * the shop from the session, not from the request.
 */
#include "modules/accounting/shop_tax_config.hpp"

#include <span>
#include <string>
#include <utility>

#include "http/field_rules.hpp"
#include "modules/accounting/tax_period.hpp"
#include "shop/setting_shop_record.hpp"

namespace mirel {
namespace {

// The kinds of the keys a save knows; a key no row names is kept unchecked,
// a present key of another kind (null included, except where a row allows
// it) refuses the save.
constexpr FieldRule kTaxFeeRules[] = {
    {"laborCost", FieldKind::TextList},   {"electricityCost", FieldKind::TextList},
    {"waterCost", FieldKind::TextList},   {"telecomCost", FieldKind::TextList},
    {"rentalCost", FieldKind::TextList},  {"administrativeCost", FieldKind::TextList},
    {"otherCost", FieldKind::TextList},
};

constexpr FieldRule kTaxBaseRules[] = {
    {"taxCode", FieldKind::Text},
    {"taxPayer", FieldKind::Text},
    {"nameOfShop", FieldKind::Text},
    {"taxGroup", FieldKind::UnboundedJsonNumber},
    {"areaOfShop", FieldKind::UnboundedJsonNumber},
    {"numberOfEmployees", FieldKind::UnboundedJsonNumber},
    {"rent", FieldKind::Bool},
    {"border", FieldKind::Bool},
    {"business", FieldKind::List},
    {"addressOfShop", FieldKind::Object, false, true},
    {"workingTime", FieldKind::Object, false, true},
    {"cct", FieldKind::Object, false, true},
    {"cqt", FieldKind::Object, false, true},
};

// The rows of the column's keys.
std::span<const FieldRule> rules_of(const ShopTaxConfig& config) {
  // Any column other than the fee one falls through to the base rules, so a further config would
  // need its own branch here.
  if (config.column == kTaxFeeConfig.column) return kTaxFeeRules;
  return kTaxBaseRules;
}

}  // namespace

Result<Json> save_tax_config(DbConn& conn, const Session& session, std::string_view body, const ShopTaxConfig& config) {
  Json patch = parse_json_body_object(body);
  if (auto checked = check_fields(patch, rules_of(config)); !checked)
    return std::unexpected(checked.error());
  // The id is dropped only from the patch; an id already inside the stored object stays there.
  patch.erase("id");
  auto stored = read_setting_shop_field(conn, session.shopId, config.column);
  if (!stored) return std::unexpected(stored.error());
  Json merged = stored->is_object() ? std::move(*stored) : Json::object();
  // The merge is one level deep: a stored cct of {"a":1} and a sent cct of {"b":2} leave {"b":2}.
  // A sent null that passed the check is stored as null and does not remove the key.
  for (auto& [key, value] : patch.items()) merged[key] = std::move(value);
  // The object is copied into the write, which leaves merged intact to be moved into the reply.
  if (auto written = upsert_setting_shop(conn, session.shopId, Json{{std::string(config.column), merged}}); !written)
    return std::unexpected(written.error());
  return Json{{std::string(config.reply_key), std::move(merged)}};
}

Result<Json> serve_tax_config(DbConn& conn, const Session& session, const ShopTaxConfig& config) {
  auto stored = read_setting_shop_field(conn, session.shopId, config.column);
  if (!stored) return std::unexpected(stored.error());
  return Json{{std::string(config.reply_key), std::move(*stored)}};
}

}  // namespace mirel
