#include "modules/sell_order/line_rules.hpp"

#include <array>

namespace mirel {

namespace {

using K = OrderFieldKind;

constexpr std::array kSellLines = {
    OrderFieldRule{"productId", K::Text, false, false},
    OrderFieldRule{"price", K::NonNegative, false, false},
    OrderFieldRule{"priceReal", K::NonNegative, false, false},
    OrderFieldRule{"quantity", K::NonNegative, false, false},
    OrderFieldRule{"discountType", K::Text, false, false},
    OrderFieldRule{"discountValue", K::Number, false, false},
    OrderFieldRule{"productAmount", K::NonNegative, false, false},
    OrderFieldRule{"promotionId", K::Text, false, true},
    OrderFieldRule{"promotionType", K::Text, false, true},
    OrderFieldRule{"promotionValue", K::Number, false, true},
    OrderFieldRule{"note", K::Text, false, true},
    OrderFieldRule{"localComboId", K::Text, false, true},
    OrderFieldRule{"toppingRootId", K::Text, false, true},
    OrderFieldRule{"toppingValue", K::Number, false, false},
    OrderFieldRule{"employeeId", K::Text, false, true},
    OrderFieldRule{"batchNo", K::Text, false, true},
    OrderFieldRule{"expDate", K::Text, false, true},
    OrderFieldRule{"metaInfo", K::Object, false, true},
};

constexpr std::array kReturnLines = {
    OrderFieldRule{"parentLineId", K::Text, false, true},    OrderFieldRule{"productId", K::Text, true, false},
    OrderFieldRule{"productAmount", K::Number, true, false}, OrderFieldRule{"priceReal", K::Number, true, false},
    OrderFieldRule{"quantity", K::Number, true, false},      OrderFieldRule{"note", K::Text, false, true},
};

}  // namespace

const std::span<const OrderFieldRule> kSellLineRules = kSellLines;
const std::span<const OrderFieldRule> kReturnLineRules = kReturnLines;

Result<std::vector<Json>> take_and_validate_sell_lines(Json& body, std::span<const OrderFieldRule> rules,
                                                       std::size_t min_count) {
  Json taken;
  if (body.is_object()) {
    auto it = body.find("SellLines");
    if (it != body.end()) {
      taken = std::move(*it);
      body.erase(it);
    }
  }
  if (!taken.is_array() || taken.size() < min_count || taken.size() > kMaxOrderLines) return fail_code("validate");
  std::vector<Json> lines;
  lines.reserve(taken.size());
  for (Json& line : taken) {
    if (!line.is_object()) return fail_code("validate");
    if (auto ok = sanitize_body_fields(line, rules); !ok) return fail(ok.error());
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace mirel
