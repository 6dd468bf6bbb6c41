#pragma once
// LocalKV keys that one module writes and another reads.
#include <string_view>

namespace mirel {

// When the latest product row was retired (epoch ms, decimal): written by
// the product catalogue, read by the tax books' dead-product list.
inline constexpr std::string_view kDeleteProductTimeKey = "deleteProductTime";

}  // namespace mirel
