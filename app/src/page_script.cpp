/*
 * Splices app_key in unescaped, so it must hold no quote or backslash.
 */
#include "page_script.hpp"

namespace mirel::shell {

std::string page_script(std::string_view app_key) {
  std::string script = "window.__MIREL_APP_KEY__ = \"";
  script += app_key;
  script += "\";";
  return script;
}

}  // namespace mirel::shell
