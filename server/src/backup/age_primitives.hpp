#pragma once
// The primitives the age format is made of, over OpenSSL 3: X25519,
// HKDF-SHA-256, HMAC-SHA-256, ChaCha20-Poly1305, scrypt, canonical unpadded
// base64 and Bech32. Used by backup/age_format only.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/secret_bytes.hpp"

namespace mirel::age {

using Key32 = std::array<std::uint8_t, 32>;
using Bytes = std::span<const std::uint8_t>;

inline Bytes as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

bool random_fill(std::span<std::uint8_t> out);
// X25519(secret, base point).
std::optional<Key32> x25519_public(const Key32& secret);
// X25519(secret, peer); none when the library refuses or the result is all zero.
std::optional<Key32> x25519_shared(const Key32& secret, const Key32& peer);
// HKDF-SHA-256 with 32 bytes of output.
std::optional<Key32> hkdf_sha256(Bytes ikm, Bytes salt, std::string_view info);
std::optional<Key32> hmac_sha256(Bytes key, Bytes data);
// scrypt with r = 8, p = 1, 32 bytes of output.
std::optional<Key32> scrypt_key(Bytes password, Bytes salt, int log2_n);

// ChaCha20-Poly1305 with a 12-byte nonce and no associated data; the tag
// (16 bytes) follows the ciphertext. A context is kept between chunks.
class ChaChaPoly {
 public:
  explicit ChaChaPoly(const Key32& key);
  ~ChaChaPoly();
  ChaChaPoly(const ChaChaPoly&) = delete;
  ChaChaPoly& operator=(const ChaChaPoly&) = delete;
  bool seal(const std::array<std::uint8_t, 12>& nonce, Bytes plain, std::uint8_t* out);
  // False when the tag does not match.
  bool open(const std::array<std::uint8_t, 12>& nonce, Bytes sealed, std::uint8_t* out);

 private:
  Key32 key_;
  void* ctx_;
};

// Standard alphabet, no padding (OpenSSL's EVP_EncodeBlock, its padding
// trimmed). Decoding gives back exactly the bytes whose encoding is the text:
// it refuses padding, white space and any other character, a length of
// 4k + 1 and non-zero unused bits in the last character.
std::string base64_encode(Bytes data);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Bech32 (BIP 173 checksum, no length limit). Decoding lower-cases an
// all-upper-case text and refuses mixed case.
std::string bech32_encode(std::string_view hrp, Bytes data);
struct Bech32Data {
  std::string hrp;
  SecretBytes data;
};
std::optional<Bech32Data> bech32_decode(std::string_view text);

}  // namespace mirel::age
