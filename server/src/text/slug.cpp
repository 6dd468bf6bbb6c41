/*
 * Builds a slug in a fixed sequence: trim, NFKC and lower-case, fold accents and drop punctuation
 * while spaces become hyphens, shorten hyphen runs, strip one hyphen from each end, then delete
 * the white space still left. Slugs are matched against each other, so changing a step changes the
 * keys.
 */
#include "text/slug.hpp"

#include "text/search_text.hpp"

namespace mirel {
namespace {

bool is_removed_char(char32_t c) {
  // The range test comes first because the cast to char would cut U+0121 down to 0x21, the code of
  // "!".
  return c < 0x80 && SLUG_REMOVED_CHARS.find(static_cast<char>(c)) != std::string_view::npos;
}

// One left-to-right pass that replaces non-overlapping occurrences of `run`
// by a single hyphen.
std::u32string collapse_hyphen_run(const std::u32string& text, std::u32string_view run) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (std::u32string_view(text).substr(pos, run.size()) == run) {
      out.push_back(U'-');
      pos += run.size();
    } else {
      out.push_back(text[pos++]);
    }
  }
  return out;
}

}  // namespace

std::string make_slug(std::string_view text) {
  std::u32string chars = utf8_to_u32(text);
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && is_unicode_whitespace(chars[begin])) ++begin;
  while (end > begin && is_unicode_whitespace(chars[end - 1])) --end;
  if (begin == end) return {};
  const std::string trimmed = u32_to_utf8(std::u32string_view(chars).substr(begin, end - begin));

  chars = utf8_to_u32(lower_case_full(normalize_nfkc(trimmed)));

  std::u32string spaced;
  spaced.reserve(chars.size() * 2);
  for (char32_t c : chars) {
    c = fold_accent_char(c, /*lower_only=*/true);
    if (is_removed_char(c)) continue;
    // Only U+0020 makes a hyphen. NFKC has already turned a no-break space into one, while a tab
    // is just deleted at the end.
    if (c == U' ') {
      spaced.append(U" - ");
    } else {
      spaced.push_back(c);
    }
  }

  // Fixed passes, longest run first: 39 hyphens in a row end as two.
  for (std::u32string_view run : {U"-----", U"----", U"---", U"--"}) {
    // Each pass shortens what the last one left: 39 hyphens become 11, then 5, 3 and 2.
    spaced = collapse_hyphen_run(spaced, run);
  }
  if (!spaced.empty() && spaced.front() == U'-') spaced.erase(0, 1);
  if (!spaced.empty() && spaced.back() == U'-') spaced.pop_back();
  std::erase_if(spaced, is_unicode_whitespace);
  return u32_to_utf8(spaced);
}

}  // namespace mirel
