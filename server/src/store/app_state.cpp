#include "store/app_state.hpp"

#include <openssl/crypto.h>

namespace mirel {

void SecretText::wipe() {
  if (!value_.empty()) OPENSSL_cleanse(value_.data(), value_.size());
  value_.clear();
  value_.shrink_to_fit();
}

}  // namespace mirel
