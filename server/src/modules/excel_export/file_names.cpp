/*
 * Turns free text into plain ASCII file names, builds the numbered name of a saved workbook and
 * decides which names may be downloaded. The cleaning works on code points after decomposition,
 * while the percent-encoding and the name check go byte by byte with the same ASCII test.
 */
#include "modules/excel_export/file_names.hpp"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "text/search_text.hpp"

namespace mirel {

namespace {

std::u32string nfd_code_points(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // A failed ICU call falls back to the undecomposed text: a letter with a built-in accent is then
  // dropped below instead of losing only its mark.
  if (U_FAILURE(status)) return utf8_to_u32(text);
  icu::UnicodeString decomposed = nfd->normalize(source, status);
  if (U_FAILURE(status)) return utf8_to_u32(text);
  std::string utf8;
  decomposed.toUTF8String(utf8);
  return utf8_to_u32(utf8);
}

bool is_ascii_alnum(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string ascii_file_name(std::string_view text) {
  std::string out;
  bool pending_gap = false;
  for (char32_t c : nfd_code_points(text)) {
    if (c >= 0x300 && c <= 0x36F) continue;
    // đ has no canonical decomposition, so NFD leaves it whole and it needs its own mapping.
    if (c == U'đ') c = 'd';
    if (c == U'Đ') c = 'D';
    if (is_unicode_whitespace(c)) {
      // The dash waits for the next kept character, so trailing white space leaves none and "a &
      // b" gives "a-b".
      pending_gap = !out.empty();  // leading white space is trimmed
      continue;
    }
    if (!is_ascii_alnum(c) && c != '-' && c != '.' && c != '_') continue;
    if (pending_gap) out.push_back('-');
    pending_gap = false;
    // Dropped characters do not part two dots: "a.&.b" gives "a.b".
    if (c == '.' && !out.empty() && out.back() == '.') continue;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

std::string encode_uri_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "-_.!~*'()";
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    if (is_ascii_alnum(b) || kKept.find(static_cast<char>(b)) != std::string_view::npos) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

bool is_downloadable_file_name(std::string_view name) {
  if (name.size() < 5 || name.size() > 200) return false;
  if (!name.ends_with(".xlsx") || name.front() == '.' || name.find("..") != std::string_view::npos) return false;
  for (unsigned char c : name) {
    if (!is_ascii_alnum(c) && c != '(' && c != ')' && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

std::string ExportFileName::text() const { return prefix + "(" + std::to_string(millis) + ").xlsx"; }

}  // namespace mirel
