/*
 * With the test hooks this defines nothing; without them both setters ignore their argument and
 * record a failure.
 */
#include "test_clock.hpp"

#ifndef MIREL_TEST_HOOKS
#include <gtest/gtest.h>

namespace mirel {
namespace {
// ADD_FAILURE is non-fatal, so the calling test runs on.
void no_test_clock() { ADD_FAILURE() << "this test fixes the clock: configure the build with -DMIREL_TEST_HOOKS=ON"; }
}  // namespace

void set_test_clock(std::optional<std::int64_t>) { no_test_clock(); }
void advance_test_clock(std::int64_t) { no_test_clock(); }
}  // namespace mirel
#endif
