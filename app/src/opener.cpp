#include "opener.hpp"

namespace mirel::shell {

bool opener_allows(std::string_view uri) {
  for (std::string_view prefix : {"http://", "https://", "mailto:", "tel:"})
    if (uri.starts_with(prefix)) return true;
  return false;
}

}  // namespace mirel::shell
