#pragma once
// Whether the kept-excess and counter-offset services are linked in: until
// their own changes arrive, placeholders answer every call with "not built",
// and the roads that book through them cannot be checked yet.
#include <gtest/gtest.h>

#include "modules/sell_order/pos_offset.hpp"
#include "modules/sell_order/retained_change.hpp"

namespace mirel::test {

inline bool kept_cash_services_built() {
  auto answer = validate_excess_payment(Json::object(), std::nullopt, Json::object());
  return answer || answer.error().message() != "not built";
}
inline bool offset_services_built() { return !build_offset_debt_filters("s", "c", false).empty(); }

}  // namespace mirel::test

// Skips the test while a service it books through is a placeholder.
#define SKIP_WITHOUT_KEPT_CASH_SERVICES() \
  if (!::mirel::test::kept_cash_services_built()) GTEST_SKIP() << "kept-excess services not linked in"
#define SKIP_WITHOUT_OFFSET_SERVICES() \
  if (!::mirel::test::offset_services_built()) GTEST_SKIP() << "counter-offset services not linked in"
