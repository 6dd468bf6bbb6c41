#pragma once
// The tests' fixed clock (set_test_clock, advance_test_clock of
// text/time.hpp), which only a build with the test hooks has. Elsewhere
// (a Release build of the suite) these stand-ins compile in its place and
// fail the test that calls them, naming the option the build lacks.
#include <cstdint>
#include <optional>

#include "text/time.hpp"

#ifndef MIREL_TEST_HOOKS
namespace mirel {
void set_test_clock(std::optional<std::int64_t> millis);
void advance_test_clock(std::int64_t delta);
}  // namespace mirel
#endif
