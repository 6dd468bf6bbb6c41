/*
 * Turns user text into keys that match despite differences of case, accents and spacing, and cuts
 * text into search tokens. Text comes in as UTF-8, goes through ICU strings for normalisation and
 * case mapping and through code points for the character-by-character steps, and leaves as UTF-8.
 * The key functions chain the same small helpers in different orders, and the order decides the
 * result. The one shared object is the accent table, built on first use and then just read. The
 * tokeniser keeps its place in a byte position that its caller owns.
 */
#include "text/search_text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "text/ascii_digit.hpp"

namespace mirel {
namespace {

constexpr std::size_t kSearchTextLimit = 255;
constexpr std::size_t kDigitFormLimit = 14;

// Precomposed Vietnamese letters by plain letter, in the order they are
// tried. The groups are disjoint.
struct AccentGroup {
  char base;
  std::string_view members;  // UTF-8
};
// Members must be written precomposed: a letter followed by a combining mark would enter the plain
// letter itself and U+0301, which lies in neither of the table's two blocks. Each base has the
// case of its members; fold_accent_char relies on that.
constexpr std::array<AccentGroup, 14> kAccentGroups{{
    {'a', "áàảãạăắằẳẵặâấầẩẫậ"},
    {'A', "ÁÀẢÃẠĂẮẰẲẴẶÂẤẦẨẪẬ"},
    {'d', "đ"},
    {'D', "Đ"},
    {'e', "éèẻẽẹêếềểễệ"},
    {'E', "ÉÈẺẼẸÊẾỀỂỄỆ"},
    {'i', "íìỉĩị"},
    {'I', "ÍÌỈĨỊ"},
    {'o', "óòỏõọôốồổỗộơớờởỡợ"},
    {'O', "ÓÒỎÕỌÔỐỒỔỖỘƠỚỜỞỠỢ"},
    {'u', "úùủũụưứừửữự"},
    {'U', "ÚÙỦŨỤƯỨỪỬỮỰ"},
    {'y', "ýỳỷỹỵ"},
    {'Y', "ÝỲỶỸỴ"},
}};

// Direct lookup over the two blocks that hold every member: Latin-1 and
// Latin Extended-A/B (below U+0200), and Latin Extended Additional
// (U+1E00 to U+1EFF). Zero means "not a member".
class AccentTable {
 public:
  AccentTable() {
    low_.fill(0);
    high_.fill(0);
    for (const auto& group : kAccentGroups) {
      for (char32_t c : utf8_to_u32(group.members)) {
        if (c < low_.size()) {
          low_[c] = group.base;
        } else {
          // The subtraction is unchecked, so a member from U+0200 up must lie in U+1E00 to U+1EFF.
          // U+1EA5 (ấ) lands at index 0xA5.
          high_[c - kHighStart] = group.base;
        }
      }
    }
  }
  char base_of(char32_t c) const {
    if (c < low_.size()) return low_[c];
    if (c >= kHighStart && c - kHighStart < high_.size()) return high_[c - kHighStart];
    return 0;
  }

 private:
  static constexpr char32_t kHighStart = 0x1E00;
  std::array<char, 0x200> low_{};
  std::array<char, 0x100> high_{};
};

// C++ initialises the local static once even when several threads make the first call, so readers
// need no lock.
const AccentTable& accent_table() {
  static const AccentTable table;
  return table;
}

icu::UnicodeString to_ustring(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString to_ustring(std::u32string_view text) {
  return icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                      static_cast<int32_t>(text.size()));
}

std::u32string to_u32(const icu::UnicodeString& text) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(text.length()));
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    // A character outside the BMP takes two UTF-16 units; stepping by its length makes it one
    // element, so the size of the result counts characters, as kDigitFormLimit does.
    i += U16_LENGTH(c);
  }
  return out;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::UnicodeString nfkc(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKCInstance(status);
  // ICU owns the instance. If it cannot be had, or normalising fails, the text goes on
  // unnormalised and callers have no error to handle.
  if (U_FAILURE(status) || normalizer == nullptr) return text;
  icu::UnicodeString out = normalizer->normalize(text, status);
  return U_FAILURE(status) ? text : out;
}

// The root locale keeps keys independent of the machine's settings; under a Turkish locale "I"
// would become a dotless "ı" and stop matching.
icu::UnicodeString lower(icu::UnicodeString text) {
  text.toLower(icu::Locale::getRoot());
  return text;
}

// Splits at runs of whitespace, drops empty pieces and joins the pieces with
// one space.
std::u32string collapse_whitespace(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (char32_t c : text) {
    if (is_unicode_whitespace(c)) {
      // White space is only remembered here and written once another character follows, so none is
      // left at either end: "  a  b " gives "a b".
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(U' ');
    pending_space = false;
    out.push_back(c);
  }
  return out;
}

std::u32string trim_whitespace(std::u32string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_unicode_whitespace(text[begin])) ++begin;
  while (end > begin && is_unicode_whitespace(text[end - 1])) --end;
  return std::u32string(text.substr(begin, end - begin));
}

bool is_digit_form_char(char32_t c) {
  return is_ascii_digit(c) || c == U'+' || c == U'.' || is_unicode_whitespace(c);
}

}  // namespace

std::u32string utf8_to_u32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

std::string u32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // U8_APPEND_UNSAFE does no checking, so values without a UTF-8 form are replaced first.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buffer, n, static_cast<UChar32>(c));
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return out;
}

std::string normalize_nfkc(std::string_view text) { return to_utf8(nfkc(to_ustring(text))); }

std::string lower_case_full(std::string_view text) { return to_utf8(lower(to_ustring(text))); }

std::string upper_case_full(std::string_view text) {
  icu::UnicodeString upper = to_ustring(text);
  upper.toUpper(icu::Locale::getRoot());
  return to_utf8(upper);
}

bool is_unicode_whitespace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

char32_t fold_accent_char(char32_t c, bool lower_only) {
  const char base = accent_table().base_of(c);
  if (base == 0) return c;
  if (lower_only && !(base >= 'a' && base <= 'z')) return c;
  return static_cast<char32_t>(base);
}

std::string normalize_search_text(std::span<const std::optional<std::string_view>> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (!part || part->empty()) continue;
    joined.append(*part);
    joined.push_back(' ');
  }
  if (joined.empty()) return {};

  icu::UnicodeString normalized = nfkc(to_ustring(joined));
  if (normalized.countChar32() > static_cast<int32_t>(kSearchTextLimit)) {
    // moveIndex32 turns 255 characters into a UTF-16 index, so a surrogate pair is not cut in
    // half. Lower-casing comes later and can lengthen the text, so the final result may exceed the
    // limit.
    normalized.truncate(normalized.moveIndex32(0, static_cast<int32_t>(kSearchTextLimit)));
  }

  // A short number-like text (a phone number written with spaces, dots or a
  // leading plus) is compacted and kept as it is otherwise.
  std::u32string text = to_u32(normalized);
  // The space added after each part counts towards the 14: "0912 345 678" is 13 characters with it
  // and becomes "0912345678".
  if (text.size() <= kDigitFormLimit && std::all_of(text.begin(), text.end(), is_digit_form_char)) {
    std::erase_if(text, [](char32_t c) { return c == U' ' || c == U'+' || c == U'.'; });
    return u32_to_utf8(text);
  }

  text = to_u32(lower(std::move(normalized)));
  // Full stops go before the collapse, since removing one can bring two spaces together: "a . b"
  // becomes "a b".
  std::erase(text, U'.');
  text = collapse_whitespace(text);
  for (char32_t& c : text) c = fold_accent_char(c);
  return u32_to_utf8(trim_whitespace(to_u32(lower(to_ustring(std::u32string_view(text))))));
}

std::string normalize_search_text(std::initializer_list<std::optional<std::string_view>> parts) {
  return normalize_search_text(std::span<const std::optional<std::string_view>>(parts.begin(), parts.size()));
}

std::string fold_vietnamese_accents(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  for (char32_t& c : chars) c = fold_accent_char(c);
  return to_utf8(lower(to_ustring(std::u32string_view(chars))));
}

std::string fold_name_key(std::string_view text) {
  // NFKC makes a letter typed with combining marks equal to its precomposed form, so both
  // spellings give one key.
  std::u32string collapsed = collapse_whitespace(to_u32(nfkc(to_ustring(text))));
  return to_utf8(lower(to_ustring(std::u32string_view(collapsed))));
}

std::optional<std::string> next_search_token(std::string_view text, std::size_t& position) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  // A position beyond the end is clamped and gives none. It must fall on a character boundary, as
  // the positions written back below do.
  auto i = static_cast<int32_t>(std::min(position, text.size()));
  std::string token;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    const char32_t ch = c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
    if (is_unicode_whitespace(ch)) {
      if (!token.empty()) break;  // the end of a token; an emptied run is skipped
      continue;
    }
    // The range takes in the combining marks from U+0300, so a decomposed letter keeps its marks.
    // U+FFFD lies above it, so ill-formed bytes drop out. A hyphen is dropped without ending the
    // token.
    bool kept = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || is_ascii_digit(ch) ||
                (ch >= 0xC0 && ch <= 0x1EF9);
    if (kept) token.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  position = static_cast<std::size_t>(i);
  if (token.empty()) return std::nullopt;
  return token;
}

std::vector<std::string> search_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t position = 0;
  while (auto token = next_search_token(text, position)) tokens.push_back(std::move(*token));
  return tokens;
}

std::vector<std::string> search_words(std::string_view text) { return search_tokens(lower_case_full(text)); }

}  // namespace mirel
