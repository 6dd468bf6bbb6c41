#include "lib/test_hooks.hpp"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "lock/throttle.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

// The variable's value when it is a whole number in range.
std::optional<std::int64_t> whole_number_env(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno == ERANGE) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

void read_test_hooks() {
  if (auto now = whole_number_env("MIREL_TEST_NOW_MS")) set_test_clock(*now);
  if (auto lockout = whole_number_env("MIREL_TEST_UNLOCK_LOCKOUT_MS"); lockout && *lockout >= 0)
    set_pin_lockout_duration(std::chrono::milliseconds(*lockout));
}

}  // namespace mirel
