#pragma once
// Two secrets compared in constant time (OpenSSL's CRYPTO_memcmp after a
// check of their lengths, which are no secret): the app key, the PIN's
// digest.
#include <openssl/crypto.h>

#include <string_view>

namespace mirel {

inline bool same_secret(std::string_view given, std::string_view expected) {
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

}  // namespace mirel
