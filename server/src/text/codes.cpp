#include "text/codes.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "base/api_error.hpp"

namespace mirel {
namespace {

// A uniform index below `bound` (> 0), by rejection: 32-bit draws at or above
// the largest multiple of `bound` are thrown away, so no index is favoured.
std::size_t uniform_index(std::size_t bound) {
  constexpr std::uint64_t kRange = std::uint64_t{1} << 32;
  const std::uint64_t limit = kRange - kRange % bound;
  for (;;) {
    std::uint32_t value = 0;
    fill_random_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    if (value < limit) return static_cast<std::size_t>(value % bound);
  }
}

// The characters of a UTF-8 text, each as its own bytes.
std::vector<std::string_view> split_chars(std::string_view text) {
  std::vector<std::string_view> chars;
  chars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    chars.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return chars;
}

}  // namespace

// OpenSSL keeps a DRBG per thread, seeded from the kernel and reseeded after
// a bounded amount of output; the kernel's source serves when it cannot.
void fill_random_bytes(unsigned char* out, std::size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) == 1) return;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      fatal("no random source available");
    }
  }
}

std::string format_uuid(std::array<unsigned char, 16> b, int version) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | ((version & 0x0F) << 4));
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

std::string random_string_from(std::string_view alphabet, std::size_t count) {
  const std::vector<std::string_view> chars = split_chars(alphabet);
  if (chars.empty()) return {};
  std::string out;
  out.reserve(count * chars.front().size());
  for (std::size_t i = 0; i < count; ++i) out.append(chars[uniform_index(chars.size())]);
  return out;
}

std::string make_short_code() {
  std::string code;
  code.reserve(6);
  for (int pair = 0; pair < 3; ++pair) {
    code += random_string_from(CODE_DIGITS, 1);
    code += random_string_from(CODE_LETTERS, 1);
  }
  return code;
}

std::string derive_stable_uuid(std::string_view a, std::string_view b) {
  std::string input;
  input.reserve(a.size() + 1 + b.size());
  input.append(a).append("@").append(b);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  std::array<unsigned char, 16> first{};
  std::copy(digest, digest + first.size(), first.begin());
  return format_uuid(first, 5);
}

}  // namespace mirel
