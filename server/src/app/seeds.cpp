/*
 * Parses the embedded seed document once, into a static that later calls share.
 */
#include "app/seeds.hpp"

#include <string>

#include "base/api_error.hpp"
#include "base/embedded.hpp"

namespace mirel {

Seeds load_seeds(std::string_view document) {
  Json parsed;
  try {
    parsed = Json::parse(document);
  } catch (const Json::exception& e) {
    fatal(std::string("seeds.json: ") + e.what());
  }
  Seeds seeds;
  if (parsed.is_object()) {
    // A metaData that is not an array leaves the empty default, while adminRole is taken whatever
    // its type.
    if (auto it = parsed.find("metaData"); it != parsed.end() && it->is_array()) seeds.metaData = std::move(*it);
    if (auto it = parsed.find("adminRole"); it != parsed.end()) seeds.adminRole = std::move(*it);
  }
  return seeds;
}

const Seeds& SEEDS() {
  // A function-local static is initialized once, even when threads race for it.
  static const Seeds seeds = [] {
    const auto document = embedded_document("seeds.json");
    if (!document) fatal("seeds.json: not embedded in the program");
    return load_seeds(*document);
  }();
  return seeds;
}

}  // namespace mirel
