/*
 * Computes the parts of a merged order from the source orders alone, in the sequence the caller
 * gives them. That sequence matters: the first line of a key supplies the fields kept, and it also
 * sets the order of lines, products, codes and notes. Times are compared as milliseconds, so
 * different spellings of an instant compare alike.
 */
#include "modules/sell_order/merge_parts.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "text/codes.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A number drawn uniformly from [0, 1) with 53 random bits, as its shortest
// decimal text.
std::string random_combo_id() {
  std::array<unsigned char, 8> bytes{};
  fill_random_bytes(bytes.data(), bytes.size());
  std::uint64_t bits = 0;
  std::memcpy(&bits, bytes.data(), bytes.size());
  // The shift leaves 53 bits, which a double holds exactly; the divisor is 2^53, so the largest
  // result is (2^53 - 1) / 2^53, still below 1.
  return number_text_saturating(static_cast<double>(bits >> 11) / 9007199254740992.0);
}

}  // namespace

// Product "p1" at 1000 with the note "cold" gives "p1@1000cold"; the price goes through a number
// first, so texts that read as the same number give the same key.
std::string merge_line_key(const Json& line) {
  return read_string_field(line, "productId") + "@" + number_text_saturating(number_field(line, "priceReal")) +
         read_string_field(line, "note");
}

MergedLines merge_order_lines(const std::vector<Json>& orders) {
  MergedLines out;
  // Maps each key to an index in out.lines, not a pointer, because push_back may move the lines.
  std::map<std::string, std::size_t> by_key;
  for (const Json& order : orders) {
    for (const Json& line : read_order_lines(order)) {
      const std::string product = read_string_field(line, "productId");
      const auto [at, added] = by_key.try_emplace(merge_line_key(line), out.lines.size());
      if (!added) {
        Json& merged = out.lines[at->second];
        // The sum is taken before either field is written: 2 and then 3 pieces at 100 give
        // quantity 5 and amount 500. Discount fields stay those of the first line.
        const double quantity = number_field(merged, "quantity") + number_field(line, "quantity");
        merged["quantity"] = make_json_number(quantity);
        merged["productAmount"] = make_json_number(quantity * number_field(merged, "priceReal"));
      } else {
        Json merged = {{"productId", product}};
        for (const char* key :
             {"discountType", "discountValue", "note", "quantity", "priceReal", "price", "productAmount"})
          merged[key] = clone_field_value(line, key);
        // Must run before the product is added to `products` below, otherwise the first line of
        // each product would get an id too. With p1 at 100 and p1 at 90, just the second line gets
        // one.
        if (std::find(out.products.begin(), out.products.end(), product) != out.products.end())
          merged["localComboId"] = random_combo_id();
        out.lines.push_back(std::move(merged));
      }
      if (std::find(out.products.begin(), out.products.end(), product) == out.products.end())
        out.products.push_back(product);
    }
  }
  return out;
}

std::string earliest_order_time(const std::vector<Json>& orders) {
  std::optional<std::int64_t> earliest;
  for (const Json& order : orders) {
    const std::optional<std::int64_t> time = instant_field(order, "time");
    // Orders whose time doesn't read are passed over and don't affect the result.
    if (time && (!earliest || *time < *earliest)) earliest = time;
  }
  return earliest ? millis_to_iso_text(*earliest) : format_now_iso();
}

bool is_earlier_time(const std::optional<Json>& current, const Json& candidate) {
  if (!current) return true;
  const std::optional<std::int64_t> now = time_value_to_millis(*current);
  if (!now) return false;
  const std::optional<std::int64_t> next = time_value_to_millis(candidate);
  // A candidate that doesn't read as a time wins over a readable one; equal times keep the current
  // choice.
  return !next || *next < *now;
}

std::string merged_order_note(const std::vector<Json>& orders) {
  std::string note = "Đơn gộp từ các đơn ";
  for (std::size_t i = 0; i < orders.size(); ++i) note += (i == 0 ? "" : ", ") + pick_order_code(orders[i]);
  for (const Json& order : orders)
    if (std::optional<std::string> text = read_opt_string_field(order, "note"); text && !text->empty())
      note += "\n" + *text;
  return note;
}

}  // namespace mirel
