/*
 * Computes small values from order, campaign and line JSON without changing them.
 */
#include "modules/orders/order_summaries.hpp"

#include "modules/orders/lines.hpp"
#include "text/json_fields.hpp"

namespace mirel {

double compute_campaign_discount(const Json& order, const Json& campaign) {
  if (!campaign.is_object()) return 0.0;
  const double amount = number_field(order, "productAmount");
  const double value = number_field(campaign, "discountValue");
  // Any discountType other than "$", a missing one included, is a percentage: discountValue 10 on
  // productAmount 200 gives 20, but 10 with "$".
  const double discount = read_opt_string_field(campaign, "discountType") == "$" ? value : amount * value / 100;
  if (read_opt_string_field(campaign, "campType") != "promotion") return discount;
  const Json* setting = get_object_field(campaign, "promotionSetting");
  if (setting == nullptr) return discount;
  // The cap applies only when it is set and smaller; a NaN discount stays NaN.
  const double limit = number_field(*setting, "limitValue");
  // With a discount of 20, a limit of 15 gives 15, while a limit of 0 or 30 leaves 20.
  return limit > 0 && limit < discount ? limit : discount;
}

std::size_t count_line_products(std::span<const Json> lines) { return collect_line_product_ids(lines).size(); }

std::vector<std::string> collect_note_texts(std::span<const Json> lines) {
  std::vector<std::string> notes;
  notes.reserve(lines.size());
  // Lines without a note keep their place, so notes[i] belongs to lines[i].
  for (const Json& line : lines) notes.push_back(read_string_field(line, "note"));
  return notes;
}

}  // namespace mirel
