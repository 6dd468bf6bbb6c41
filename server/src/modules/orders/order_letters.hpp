#pragma once
// The random letters of order codes (every order kind, split and
// merged orders).
#include <string>

namespace mirel {

// Six capital letters A-Z, each drawn uniformly and independently. Not
// unique by itself: a caller that needs a unique code checks it.
std::string random_order_letters();

}  // namespace mirel
