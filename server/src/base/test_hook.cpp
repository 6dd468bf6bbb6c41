// The test hooks' table (test_hook.hpp), compiled only into a build
// configured with -DMIREL_TEST_HOOKS=ON.
#include "base/test_hook.hpp"

#include <array>
#include <utility>

namespace mirel {

namespace {
std::array<std::atomic<const std::function<void()>*>, static_cast<int>(TestHook::Count)> hooks{};
}  // namespace

void set_test_hook(TestHook point, std::function<void()> hook) {
  hooks[static_cast<int>(point)].store(hook ? new std::function<void()>(std::move(hook)) : nullptr);
}

void run_test_hook(TestHook point) {
  if (const auto* hook = hooks[static_cast<int>(point)].load()) (*hook)();
}

std::function<void()> test_hook_function(TestHook point) {
  const auto* hook = hooks[static_cast<int>(point)].load();
  return hook ? *hook : std::function<void()>();
}

}  // namespace mirel
