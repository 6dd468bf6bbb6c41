#pragma once
// Short human codes that records carry beside their UUID keys. The codes are
// not secrets and are not unique by themselves: a caller that needs a unique
// code compares it with the codes in use and draws again.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace mirel {

// Nine digits without zero.
inline constexpr std::string_view CODE_DIGITS = "123456789";
// Capital letters without I, J and O.
inline constexpr std::string_view CODE_LETTERS = "ABCDEFGHKLMNPQRSTUVWXYZ";

// `count` characters, each drawn uniformly and independently from the
// characters (Unicode scalar values, not bytes) of `alphabet`; a character
// listed twice is drawn twice as often. Uses a cryptographically strong
// generator; safe on any thread. An empty alphabet gives an empty text.
std::string random_string_from(std::string_view alphabet, std::size_t count);

// Fills `size` bytes from a cryptographically strong generator (OpenSSL's
// per-thread DRBG; the kernel's source when it fails). Safe on any thread;
// ends the program (fatal) only when no source is left at all.
void fill_random_bytes(unsigned char* out, std::size_t size);

// 16 bytes as a UUID text: the version nibble set to `version` (4 random, 5
// name-based) and the RFC 4122 variant bits, lower-case hex in 8-4-4-4-12
// groups.
std::string format_uuid(std::array<unsigned char, 16> bytes, int version);

// A contact code: three pairs of a digit from CODE_DIGITS and a letter from
// CODE_LETTERS, e.g. "3K7P2X".
std::string make_short_code();

// A stable UUID text of the pair: the first 16 bytes of SHA-256 of "a@b"
// (UTF-8), marked version 5 and the RFC 4122 variant, written as lower-case
// hex in 8-4-4-4-12 groups. The same pair always gives the same id; swapping
// a and b gives another. Pure; cannot fail. The sell-order create names an
// order by the client's request id with it.
std::string derive_stable_uuid(std::string_view a, std::string_view b);

}  // namespace mirel
