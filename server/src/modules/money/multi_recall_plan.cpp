/*
 * Works out how the goods of one product key divide between the contact's balance and the surplus,
 * and composes the texts that go with them. The request's items are filtered, then drawn in two
 * passes from a shrinking remainder, and each part is merged into the covered or the excess list.
 * The note is built last because it describes both finished lists. The time helper is also used
 * for the excess entries, which is why its counter belongs to the caller.
 */
#include "modules/money/multi_recall_plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "modules/money/display_text.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Absorbs floating-point residue. With a balance of 0.3 and items of 0.1 and 0.2, the subtraction
// leaves about 0.00000000000000003 of the second item, which must not become an excess entry.
constexpr double kLeastRecallQuantity = 0.000001;
constexpr std::string_view kOutOfRangeTime = "1970-01-01T00:00:00.000Z";

// The item's quantity when it is a number, a boolean or a readable text.
std::optional<double> readable_quantity(const Json& item) {
  const Json* quantity = member_of(item, "itemQuantity");
  return quantity ? number_if_readable(*quantity) : std::nullopt;
}

// The productId as text: a missing or non-text id is the empty text.
std::string_view product_id_text(const Json& item) {
  const Json* id = member_of(item, "productId");
  return id && id->is_string() ? std::string_view(id->get_ref<const std::string&>()) : std::string_view();
}

std::string note_template(const RecallPlanContext& context) {
  const std::string& name = context.contact_name;
  if (context.type == 2)
    return context.has_document ? fmt::format("Thu hồi sản phẩm khi hoàn thành đơn bán cho {}", name)
                                : fmt::format("Thu hồi sản phẩm từ {}", name);
  return context.has_document ? fmt::format("Trả sản phẩm khi nhập hàng cho {}", name)
                              : fmt::format("Trả sản phẩm cho {}", name);
}

std::string plan_note(const ProductRecallPlan& plan, const RecallPlanContext& context) {
  std::string note = note_template(context);
  // A single own item without excess needs no list, since the entry's product and amount already
  // say it all. A lone replacement item is still spelled out.
  if (plan.kept.size() == 1 && product_id_text(plan.kept[0]) == plan.product_key && plan.excess.empty()) return note;
  const std::string covered = recall_items_text(plan.covered);
  if (!covered.empty()) note += fmt::format("({})", covered);
  const std::string excess = recall_items_text(plan.excess);
  if (!excess.empty()) note += fmt::format("{}Phần dư ghi nợ: {}.", covered.empty() ? "" : " ", excess);
  return note;
}

}  // namespace

ProductRecallPlan plan_product_recall(std::string_view product_key, const Json& recall_items, const Json& balance,
                                      std::int64_t plan_number, const RecallPlanContext& context) {
  ProductRecallPlan plan;
  plan.product_key = std::string(product_key);
  if (recall_items.is_array())
    for (const Json& item : recall_items)
      if (auto q = readable_quantity(item); q && *q > 0) plan.kept.push_back(item);

  const double requested = sum_item_quantities(plan.kept);
  // The balance acts as a budget whose sign does not matter. With a balance of -5 and 7 requested,
  // 5 can be covered and 2 are left over.
  double remaining = std::max(0.0, std::min(requested, std::fabs(read_json_f64(balance))));
  // The product's own goods count against the balance before replacements.
  for (bool own : {true, false}) {
    for (const Json& item : plan.kept) {
      // The first pass takes the items of the planned product, the second all others. An item
      // without a text productId counts as a replacement unless the key is empty.
      if ((product_id_text(item) == product_key) != own) continue;
      const double q = number_field(item, "itemQuantity");
      // Once the budget is used up, take is 0: the covered call then adds nothing and the whole
      // quantity goes to the excess.
      const double take = std::min(q, remaining);
      add_recall_quantity(plan.covered, item, take);
      add_recall_quantity(plan.excess, item, q - take);
      remaining -= take;
    }
  }
  // Summed from the merged list rather than taken from the budget, so the amount always agrees
  // with the items listed, even when a tiny part was dropped.
  plan.covered_total = sum_item_quantities(plan.covered);
  plan.note = plan_note(plan, context);
  // A local copy, because next_entry_time_text advances the counter it is given.
  std::int64_t counter = plan_number;
  plan.entry_time = next_entry_time_text(context.base_ms, counter);
  return plan;
}

double sum_item_quantities(const Json& items) {
  double sum = 0;
  if (items.is_array())
    for (const Json& item : items) sum += number_field(item, "itemQuantity");
  return sum;
}

void add_recall_quantity(Json& list, const Json& item, double quantity) {
  // Written as a negated comparison so that NaN is turned away too.
  if (!(quantity > kLeastRecallQuantity)) return;
  const Json& id = field_or_null(item, "productId");
  for (Json& held : list) {
    if (field_or_null(held, "productId") != id) continue;
    // Only the quantity grows: name, unit and other keys stay those of the first item with this
    // productId. Quantities of 2 and 3 become one item of 5.
    held["itemQuantity"] = make_json_number(number_field(held, "itemQuantity") + quantity);
    return;
  }
  Json copy = item;
  copy["itemQuantity"] = make_json_number(quantity);
  list.push_back(std::move(copy));
}

std::string recall_item_text(const Json& item) {
  auto q = readable_quantity(item);
  if (!q || !(*q > kLeastRecallQuantity)) return {};
  // Shows the quantity as it stands in the item; the parsed number only decides whether the item
  // is shown.
  return fmt::format("{}x {}", value_to_display_text(field_or_null(item, "itemQuantity")),
                     value_to_display_text(field_or_null(item, "productName")));
}

std::string recall_items_text(const Json& items) {
  std::string joined;
  if (!items.is_array()) return joined;
  for (const Json& item : items) {
    std::string piece = recall_item_text(item);
    if (piece.empty()) continue;
    if (!joined.empty()) joined += ',';
    joined += piece;
  }
  return joined;
}

std::string next_entry_time_text(std::int64_t base_ms, std::int64_t& counter) {
  std::optional<std::string> text;
  // An overflowing sum is never formatted and falls through to the fixed fallback text. The
  // counter advances regardless, so later entries keep their offsets.
  if (std::int64_t ms; !__builtin_add_overflow(base_ms, counter, &ms)) text = format_time_millis(ms);
  ++counter;
  return text ? std::move(*text) : std::string(kOutOfRangeTime);
}

}  // namespace mirel
