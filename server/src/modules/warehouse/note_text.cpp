/*
 * Makes text pieces for movement notes from loosely typed JSON: a variant label to put after a
 * product name, and numbers with thousands separators. Both work on the value's text form and need
 * no store.
 */
#include "modules/warehouse/note_text.hpp"

#include <cctype>

#include "text/json_fields.hpp"

namespace mirel {

std::string variant_label_of_product(const Json& product) {
  const Json* classifies = member_of(product, "classifies");
  // One classify or none means there is no variant to tell apart. With two or more, properties
  // valued "Red" and "L" give "- [Red][L]".
  if (classifies == nullptr || !classifies->is_array() || classifies->size() <= 1) return "";
  std::string label = "- ";
  const Json* properties = member_of(product, "properties");
  if (properties == nullptr || !properties->is_array()) return label;
  for (const Json& property : *properties) label += "[" + json_text_integers_kept_field(property, "value") + "]";
  return label;
}

std::string format_thousands(const Json& value) {
  if (value.is_null()) return "";
  const std::string text = json_text_integers_kept(value);
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needing a digit before this one keeps a comma from the front: in "-1234" the 1 follows the
    // sign and gets none, the 2 starts a run of 3 and gives "-1,234".
    if (i > 0 && digit(i) && digit(i - 1)) {
      std::size_t run = i;
      while (run < text.size() && digit(run)) ++run;
      if ((run - i) % 3 == 0) out += ',';
    }
    out += text[i];
  }
  return out;
}

}  // namespace mirel
