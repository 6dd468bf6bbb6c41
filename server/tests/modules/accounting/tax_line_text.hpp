#pragma once
// An order's tax lines as short texts, for comparing what two orders booked.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel::test {

// "product quantity amount [vat] money stock" of one tax line (its VAT rate
// only `with_vat`).
inline std::string tax_line_text(const Json& r, bool with_vat = false) {
  const auto number = [&](const char* key) { return r.contains(key) ? read_json_f64(r[key]) : 0.0; };
  const auto mark = [&](const char* key) { return r.contains(key) && is_value_truthy(r[key]) ? 1 : 0; };
  char text[200];
  std::snprintf(text, sizeof text, "%s %g %g", r.value("productId", "").c_str(), number("quantity"),
                number("netAmount"));
  std::string out = text;
  if (with_vat) {
    std::snprintf(text, sizeof text, " %g", number("vatRate"));
    out += text;
  }
  std::snprintf(text, sizeof text, " %d %d", mark("taxMoney"), mark("taxStock"));
  return out + text;
}

// The texts of `rows` (tax lines), sorted; each after `prefix(row)` when
// given.
template <class Prefix = std::nullptr_t>
std::vector<std::string> tax_line_texts(const std::vector<Json>& rows, bool with_vat = false,
                                        Prefix prefix = nullptr) {
  std::vector<std::string> out;
  for (const Json& r : rows) {
    std::string text = tax_line_text(r, with_vat);
    if constexpr (!std::is_same_v<Prefix, std::nullptr_t>) text = prefix(r) + " " + text;
    out.push_back(std::move(text));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace mirel::test
