/*
 * Wraps OpenSSL 3 calls and hand-written base64 and Bech32 steps as small functions that report
 * failure by an empty optional or false. The key functions are stateless and take and return
 * 32-byte arrays, so one result can feed the next, such as a shared secret into HKDF. ChaChaPoly
 * is the one piece with state: it keeps a key and a reusable cipher context, and each seal or open
 * starts that context afresh with its own nonce. Both text codecs accept on decoding only what
 * passes their own checks: base64 by encoding again, Bech32 by its checksum and padding bits.
 */
#include "backup/age_primitives.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace mirel::age {

namespace {

// These deleters let the X25519 functions return early at any failed step without leaking a
// handle.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// OpenSSL's block coder counts in int: texts go through it in pieces of
// this many characters (whole groups, so only the last piece has padding).
constexpr std::size_t kBase64PieceChars = std::size_t{1} << 16;
// A character's index is its 5-bit value. "1" is not among them, which lets it serve as the
// separator.
constexpr char kBech32Alphabet[] = "qpzry9x8gf2tvdw0s3jn54khce6mua7l";

// Runs the 30-bit checksum state over 5-bit values: the top five bits shifted out choose which
// generators are mixed back in. A sequence that ends with its right checksum yields 1.
std::uint32_t bech32_polymod(const std::vector<std::uint8_t>& values) {
  constexpr std::uint32_t kGen[] = {0x3b6a57b2, 0x26508e6d, 0x1ea119fa, 0x3d4233dd, 0x2a1462b3};
  std::uint32_t chk = 1;
  for (std::uint8_t v : values) {
    std::uint32_t top = chk >> 25;
    chk = ((chk & 0x1ffffff) << 5) ^ v;
    for (int i = 0; i < 5; ++i)
      if ((top >> i) & 1) chk ^= kGen[i];
  }
  return chk;
}

// Spreads the prefix into values below 32 for the checksum: high bits of each character, a zero,
// then the low five bits. "age" becomes 3 3 3 0 1 7 5.
std::vector<std::uint8_t> bech32_hrp_expand(std::string_view hrp) {
  std::vector<std::uint8_t> out;
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) >> 5);
  out.push_back(0);
  for (char c : hrp) out.push_back(static_cast<std::uint8_t>(c) & 31);
  return out;
}

}  // namespace

bool random_fill(std::span<std::uint8_t> out) {
  return out.empty() || RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::optional<Key32> x25519_public(const Key32& secret) {
  PkeyPtr key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  if (!key) return std::nullopt;
  Key32 pub{};
  std::size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1 || len != pub.size()) return std::nullopt;
  return pub;
}

std::optional<Key32> x25519_shared(const Key32& secret, const Key32& peer) {
  PkeyPtr own(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, secret.data(), secret.size()));
  PkeyPtr other(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer.data(), peer.size()));
  if (!own || !other) return std::nullopt;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(own.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), other.get()) != 1)
    return std::nullopt;
  Key32 shared{};
  std::size_t len = shared.size();
  if (EVP_PKEY_derive(ctx.get(), shared.data(), &len) != 1 || len != shared.size()) {
    OPENSSL_cleanse(shared.data(), shared.size());
    return std::nullopt;
  }
  // A peer key of small order gives an all-zero result whatever the secret is, so it must not
  // become a key. The bytes are OR-ed together so the loop does not stop early at a non-zero one.
  std::uint8_t any = 0;
  for (auto b : shared) any |= b;
  if (any == 0) return std::nullopt;
  return shared;
}

std::optional<Key32> hkdf_sha256(Bytes ikm, Bytes salt, std::string_view info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) return std::nullopt;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  // The context holds its own reference to the algorithm, so this one can go before the
  // derivation.
  EVP_KDF_free(kdf);
  if (!ctx) return std::nullopt;
  char digest[] = "SHA256";
  // An empty salt is left out: HKDF then uses a block of zeros, as RFC 5869 says.
  OSSL_PARAM params[5];
  // At most four parameters and the end marker fill the five slots; without a salt, four slots are
  // used.
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()), ikm.size());
  if (!salt.empty())
    params[n++] =
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(salt.data()), salt.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size());
  params[n] = OSSL_PARAM_construct_end();
  Key32 out{};
  bool ok = EVP_KDF_derive(ctx, out.data(), out.size(), params) == 1;
  EVP_KDF_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

std::optional<Key32> hmac_sha256(Bytes key, Bytes data) {
  Key32 out{};
  std::size_t len = 0;
  if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(), data.data(), data.size(),
                 out.data(), out.size(), &len) ||
      len != out.size())
    return std::nullopt;
  return out;
}

std::optional<Key32> scrypt_key(Bytes password, Bytes salt, int log2_n) {
  // Bounds the shift below and the cost: memory doubles with each step of log2_n.
  if (log2_n < 1 || log2_n > 30) return std::nullopt;
  const std::uint64_t n = std::uint64_t{1} << log2_n;
  // scrypt needs about 128 * r * N bytes, and OpenSSL refuses work above its limit, so the limit
  // is set from N with 64 MiB to spare. For log2_n = 18 that is 256 + 64 = 320 MiB.
  const std::uint64_t maxmem = 128 * 8 * n + (std::uint64_t{64} << 20);
  Key32 out{};
  if (EVP_PBE_scrypt(reinterpret_cast<const char*>(password.data()), password.size(), salt.data(), salt.size(), n,
                     8, 1, maxmem, out.data(), out.size()) != 1)
    return std::nullopt;
  return out;
}

// A failed context allocation cannot be reported here; seal() and open() test for it and return
// false.
ChaChaPoly::ChaChaPoly(const Key32& key) : key_(key), ctx_(EVP_CIPHER_CTX_new()) {}

ChaChaPoly::~ChaChaPoly() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
  OPENSSL_cleanse(key_.data(), key_.size());
}

// `out` must have room for plain.size() + 16 bytes. A nonce must not be used twice with one key,
// since the keystream would repeat. Empty input is valid and yields just the tag.
bool ChaChaPoly::seal(const std::array<std::uint8_t, 12>& nonce, Bytes plain, std::uint8_t* out) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  int len = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key_.data(), nonce.data()) != 1) return false;
  if (!plain.empty() && EVP_EncryptUpdate(ctx, out, &len, plain.data(), static_cast<int>(plain.size())) != 1)
    return false;
  // Adds no bytes for this cipher, but the tag can be read only after it.
  if (EVP_EncryptFinal_ex(ctx, out + plain.size(), &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out + plain.size()) == 1;
}

// `out` needs room for sealed.size() - 16 bytes. Plaintext lands there before the tag is checked,
// so it may be used only when this returns true.
bool ChaChaPoly::open(const std::array<std::uint8_t, 12>& nonce, Bytes sealed, std::uint8_t* out) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (!ctx || sealed.size() < 16) return false;
  const std::size_t n = sealed.size() - 16;
  int len = 0;
  if (EVP_DecryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key_.data(), nonce.data()) != 1) return false;
  if (n > 0 && EVP_DecryptUpdate(ctx, out, &len, sealed.data(), static_cast<int>(n)) != 1) return false;
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, const_cast<std::uint8_t*>(sealed.data() + n)) != 1)
    return false;
  if (EVP_DecryptFinal_ex(ctx, out + n, &len) != 1) {
    // Unauthenticated plaintext must not stay in the caller's buffer.
    OPENSSL_cleanse(out, n);
    return false;
  }
  return true;
}

std::string base64_encode(Bytes data) {
  // 65536 characters stand for 49152 bytes, a multiple of 3, so no piece but the last can end in
  // padding.
  constexpr std::size_t kPieceBytes = kBase64PieceChars / 4 * 3;
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4 + 1);
  for (std::size_t at = 0; at < data.size(); at += kPieceBytes) {
    const std::size_t n = std::min(kPieceBytes, data.size() - at);
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4 + 1);  // and the NUL it writes
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + start), data.data() + at, static_cast<int>(n));
    out.resize(start + static_cast<std::size_t>(written));
  }
  while (!out.empty() && out.back() == '=') out.pop_back();  // age writes no padding
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 == 1) return std::nullopt;  // no whole byte in the last group
  std::vector<std::uint8_t> out;
  std::string piece;
  for (std::size_t at = 0; at < text.size(); at += kBase64PieceChars) {
    piece.assign(text.substr(at, kBase64PieceChars));
    const std::size_t pad = (4 - piece.size() % 4) % 4;
    piece.append(pad, '=');  // OpenSSL decodes whole groups only
    const std::size_t start = out.size();
    out.resize(start + piece.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data() + start, reinterpret_cast<const unsigned char*>(piece.data()),
                                  static_cast<int>(piece.size()));
    // Each padding character was counted as a byte: "QUI" is decoded as "QUI=", gives 3, and keeps
    // 3 - 1 = 2 bytes. The second test keeps the subtraction from wrapping.
    if (n < 0 || static_cast<std::size_t>(n) < pad) return std::nullopt;
    out.resize(start + static_cast<std::size_t>(n) - pad);  // its count takes the padding for bytes
  }
  // OpenSSL skips white space at the ends, reads "=" as zero bits and keeps
  // the unused bits' value: only a text that is the encoding of its bytes
  // is canonical age base64.
  if (base64_encode(out) != text) return std::nullopt;
  return out;
}

// `hrp` must be lower case: it is written and checksummed as given, while the data characters are
// lower case.
std::string bech32_encode(std::string_view hrp, Bytes data) {
  std::vector<std::uint8_t> five;
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t b : data) {
    acc = (acc << 8) | b;
    bits += 8;
    while (bits >= 5) {
      bits -= 5;
      five.push_back((acc >> bits) & 31);
    }
  }
  // Left-over bits are filled with zeros on the right: the byte 0xff gives 31, then its last three
  // bits give 28.
  if (bits > 0) five.push_back((acc << (5 - bits)) & 31);
  std::vector<std::uint8_t> values = bech32_hrp_expand(hrp);
  values.insert(values.end(), five.begin(), five.end());
  // Six zeros hold the checksum's place; XOR with 1 then makes the finished text's polymod come
  // out as 1, as bech32_decode() expects.
  values.insert(values.end(), 6, 0);
  const std::uint32_t mod = bech32_polymod(values) ^ 1;
  std::string out(hrp);
  out.push_back('1');
  for (auto v : five) out.push_back(kBech32Alphabet[v]);
  for (int i = 0; i < 6; ++i) out.push_back(kBech32Alphabet[(mod >> (5 * (5 - i))) & 31]);
  OPENSSL_cleanse(five.data(), five.size());
  OPENSSL_cleanse(values.data(), values.size());
  return out;
}

std::optional<Bech32Data> bech32_decode(std::string_view text) {
  bool lower = false, upper = false;
  for (char c : text) {
    if (c < 33 || c > 126) return std::nullopt;
    lower |= (c >= 'a' && c <= 'z');
    upper |= (c >= 'A' && c <= 'Z');
  }
  if (lower && upper) return std::nullopt;
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The last "1" is the separator, since a prefix may contain that character too. At least six
  // characters must follow it for the checksum: with the separator at 1, the shortest text has 8
  // characters.
  const auto sep = s.rfind('1');
  if (sep == std::string::npos || sep == 0 || sep + 7 > s.size()) {
    // The copy may hold a secret key, so it is wiped here and again once its characters are read.
    OPENSSL_cleanse(s.data(), s.size());
    return std::nullopt;
  }
  Bech32Data out;
  out.hrp = s.substr(0, sep);
  std::vector<std::uint8_t> values = bech32_hrp_expand(out.hrp);
  SecretBytes five;
  bool ok = true;
  for (std::size_t i = sep + 1; i < s.size() && ok; ++i) {
    const char* at = std::char_traits<char>::find(kBech32Alphabet, 32, s[i]);
    if (!at) ok = false;
    else five.push_back(static_cast<std::uint8_t>(at - kBech32Alphabet));
  }
  OPENSSL_cleanse(s.data(), s.size());
  if (!ok) return std::nullopt;
  values.insert(values.end(), five.begin(), five.end());
  ok = bech32_polymod(values) == 1;
  OPENSSL_cleanse(values.data(), values.size());
  if (!ok) return std::nullopt;
  // Drops the checksum, which had to be present for the test above; the length check on the
  // separator ensures there are six values to remove.
  five.resize(five.size() - 6);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::uint8_t v : five) {
    acc = (acc << 5) | v;
    bits += 5;
    // One test is enough: at most 7 bits wait before 5 are added, so no more than one byte is
    // ready.
    if (bits >= 8) {
      bits -= 8;
      out.data.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
    }
  }
  // The rest must be shorter than a whole group and all zero, so that each byte string has one
  // encoding. 32 bytes take 52 groups, 260 bits, which leaves 4 zero bits.
  const bool padding_ok = bits < 5 && (acc & ((1u << bits) - 1)) == 0;
  acc = 0;
  if (!padding_ok) return std::nullopt;
  return out;
}

}  // namespace mirel::age
