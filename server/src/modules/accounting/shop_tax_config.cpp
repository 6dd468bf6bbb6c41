#include "modules/accounting/shop_tax_config.hpp"

#include <array>
#include <string>
#include <utility>

#include "modules/accounting/tax_period.hpp"
#include "shop/setting_shop_record.hpp"

namespace mirel {
namespace {

enum class ConfigKind { TextList, Text, Number, Boolean, List, ObjectOrNull };

struct ConfigKeyRule {
  std::string_view key;
  ConfigKind kind;
};

constexpr std::array kTaxFeeRules{
    ConfigKeyRule{"laborCost", ConfigKind::TextList},   ConfigKeyRule{"electricityCost", ConfigKind::TextList},
    ConfigKeyRule{"waterCost", ConfigKind::TextList},   ConfigKeyRule{"telecomCost", ConfigKind::TextList},
    ConfigKeyRule{"rentalCost", ConfigKind::TextList},  ConfigKeyRule{"administrativeCost", ConfigKind::TextList},
    ConfigKeyRule{"otherCost", ConfigKind::TextList},
};

constexpr std::array kTaxBaseRules{
    ConfigKeyRule{"taxCode", ConfigKind::Text},
    ConfigKeyRule{"taxPayer", ConfigKind::Text},
    ConfigKeyRule{"nameOfShop", ConfigKind::Text},
    ConfigKeyRule{"taxGroup", ConfigKind::Number},
    ConfigKeyRule{"areaOfShop", ConfigKind::Number},
    ConfigKeyRule{"numberOfEmployees", ConfigKind::Number},
    ConfigKeyRule{"rent", ConfigKind::Boolean},
    ConfigKeyRule{"border", ConfigKind::Boolean},
    ConfigKeyRule{"business", ConfigKind::List},
    ConfigKeyRule{"addressOfShop", ConfigKind::ObjectOrNull},
    ConfigKeyRule{"workingTime", ConfigKind::ObjectOrNull},
    ConfigKeyRule{"cct", ConfigKind::ObjectOrNull},
    ConfigKeyRule{"cqt", ConfigKind::ObjectOrNull},
};

bool has_kind(const Json& value, ConfigKind kind) {
  switch (kind) {
    case ConfigKind::TextList:
      if (!value.is_array()) return false;
      for (const Json& item : value)
        if (!item.is_string()) return false;
      return true;
    case ConfigKind::Text: return value.is_string();
    case ConfigKind::Number: return value.is_number();
    case ConfigKind::Boolean: return value.is_boolean();
    case ConfigKind::List: return value.is_array();
    case ConfigKind::ObjectOrNull: return value.is_object() || value.is_null();
  }
  return false;
}

// True when every known key of the body has its kind.
template <std::size_t N>
bool keys_have_their_kinds(const Json& body, const std::array<ConfigKeyRule, N>& rules) {
  for (const ConfigKeyRule& rule : rules)
    if (auto it = body.find(rule.key); it != body.end() && !has_kind(*it, rule.kind)) return false;
  return true;
}

}  // namespace

Result<Json> save_tax_config(DbConn& conn, const Session& session, std::string_view body, const ShopTaxConfig& config) {
  Json patch = parse_json_body_object(body);
  const bool fee = config.column == kTaxFeeConfig.column;
  if (!(fee ? keys_have_their_kinds(patch, kTaxFeeRules) : keys_have_their_kinds(patch, kTaxBaseRules)))
    return fail_code("validate");
  patch.erase("id");
  auto stored = read_setting_shop_field(conn, session.shopId, config.column);
  if (!stored) return std::unexpected(stored.error());
  Json merged = stored->is_object() ? std::move(*stored) : Json::object();
  for (auto& [key, value] : patch.items()) merged[key] = std::move(value);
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
