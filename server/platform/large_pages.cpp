#include "platform/large_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace mirel::platform {

void reserve_in_large_pages(std::string& text, std::size_t bytes) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  text.reserve(bytes);
  if (text.capacity() < 2 * kLargePage) return;
  // Only whole large pages inside the block: the advice covers no byte of
  // another block.
  const auto at = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t begin = (at + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (at + text.capacity()) & ~(kLargePage - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace mirel::platform
