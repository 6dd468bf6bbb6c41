#pragma once
// The per-run app key: written once before the server starts, read freely.
#include <string>

namespace mirel {
void set_app_key(std::string key);
// Null before the key has been written.
const std::string* app_key();
}  // namespace mirel
