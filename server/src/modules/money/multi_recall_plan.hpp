#pragma once
// The plan of one product of a multi-recall, made before anything is
// written: how the goods handed over split into the part counted against the
// contact's goods balance (covered) and the part beyond it (excess), the note
// of the hand-back entry and the entry times, which run one millisecond
// apart. Pure functions: no database, no clock, no state.
//
// A recall item is a request object {productId, itemQuantity, productName,
// ...}; its other keys ride along unchanged in the copies. An item's quantity
// reads as read_json_f64 does (a number itself, a text that reads after
// trimming, true 1, false 0, anything else 0).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// What every plan of one request shares.
struct RecallPlanContext {
  std::int64_t base_ms = 0;   // the recall's time, epoch milliseconds
  std::string contact_name;   // the name the notes show ("undefined" when unknown)
  std::int64_t type = 2;      // 2 the contact gives back, 1 the shop does
  bool has_document = false;  // the request names a sale or an import order
};

struct ProductRecallPlan {
  std::string product_key;
  std::string note;
  std::string entry_time;
  Json covered = Json::array();  // merged copies, itemQuantity the part counted against the balance
  Json kept = Json::array();     // the request's items of a positive quantity, unchanged
  Json excess = Json::array();   // merged copies, itemQuantity the part beyond the balance
  double covered_total = 0;
};

// The plan of product `product_key` (the n-th of its request, from 0):
// - kept: the items whose quantity is a number, a readable text or a boolean
//   and above 0 (null, a missing quantity, an unreadable text drop the item);
// - covered quantity: the smaller of the kept sum and |balance| (the latest
//   entry's debtAmount, whatever its sign);
// - split: the items of the product itself first, then the replacements, each
//   group in request order, each item's quantity taken against what is left;
// - note: the direction's template alone for one kept item of the product
//   itself without excess, else the template, "({covered})" and
//   " Phần dư ghi nợ: {excess}." where those are not empty;
// - entry time: base + n milliseconds.
ProductRecallPlan plan_product_recall(std::string_view product_key, const Json& recall_items, const Json& balance,
                                      std::int64_t plan_number, const RecallPlanContext& context);

// The sum of the items' quantities.
double sum_item_quantities(const Json& items);

// Adds `quantity` of the item to the list: nothing for a quantity not above
// 0.000001; else onto the quantity of the list's item with an equal productId
// (a missing one counts as null), or as a copy of the item with that quantity
// appended. Quantities are stored as make_json_number writes them.
void add_recall_quantity(Json& list, const Json& item, double quantity);

// "{quantity}x {productName}" (value_to_display_text of both) for an item
// whose quantity, read as a number, a readable text or a boolean, is above
// 0.000001; empty otherwise.
std::string recall_item_text(const Json& item);
// The non-empty recall_item_text of a list's items joined with ",".
std::string recall_items_text(const Json& items);

// The time text of base + counter milliseconds ("1970-01-01T00:00:00.000Z"
// outside the representable dates); the counter then moves on by one.
std::string next_entry_time_text(std::int64_t base_ms, std::int64_t& counter);

}  // namespace mirel
