#include "http/app_key.hpp"

#include <atomic>

namespace mirel {
namespace {
std::atomic<const std::string*> g_key{nullptr};
}

void set_app_key(std::string key) {
  // Written once; a later call keeps the first key (the key never changes).
  const std::string* expected = nullptr;
  auto* fresh = new std::string(std::move(key));
  if (!g_key.compare_exchange_strong(expected, fresh)) delete fresh;
}

const std::string* app_key() { return g_key.load(std::memory_order_acquire); }
}  // namespace mirel
