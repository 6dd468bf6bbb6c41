#pragma once
// Search keys made from Vietnamese user text. Every function is pure, keeps
// no state, may run on any thread and never fails. Lengths count Unicode
// scalar values; whitespace is the Unicode White_Space property; lower-casing
// is the full Unicode mapping (one character may become two).
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// The search text of a record (its `textSearch` column), and the form a list
// search input takes before it is compared with that column. Present,
// non-empty parts are joined, each followed by one space, normalised to
// NFKC and cut to 255 characters. A result of at most 14 characters made only
// of digits, whitespace, '+' and '.' is a phone-like number: its spaces, '+'
// and '.' are dropped and nothing else is done. Any other text is lower-cased,
// loses its full stops, has its whitespace runs collapsed to single spaces and
// trimmed, and is folded by fold_vietnamese_accents.
std::string normalize_search_text(std::span<const std::optional<std::string_view>> parts);
std::string normalize_search_text(std::initializer_list<std::optional<std::string_view>> parts);

// Replaces every precomposed Vietnamese vowel with a tone or shape mark, and
// đ/Đ, by its plain letter, then lower-cases the whole text.
// "Đường Phố" -> "duong pho". Combining marks are left as they are.
std::string fold_vietnamese_accents(std::string_view text);

// A comparison key for person names: NFKC, whitespace runs collapsed to one
// space and trimmed, lower-cased; accents and punctuation stay.
std::string fold_name_key(std::string_view text);

// The next search token of `text` from the byte `position` on: the next
// run of characters between white space, reduced to the ASCII letters and
// digits and the characters U+00C0..U+1EF9 (the Latin letters with marks,
// Vietnamese among them) it holds, in order; a run that this leaves empty is
// skipped. None at the end of the text. `position` moves past the run, so
// calling again from there walks the text's tokens: "Áo, THUN-đỏ !" gives
// "Áo", "THUNđỏ", then none. Letter case is kept.
std::optional<std::string> next_search_token(std::string_view text, std::size_t& position);
// Every token of next_search_token's walk over the text, in order.
std::vector<std::string> search_tokens(std::string_view text);

// The words of a list search: the tokens of the lower-cased text.
// "  Áo, THUN-đỏ " -> {"áo", "thunđỏ"}.
std::vector<std::string> search_words(std::string_view text);

// ---- Building blocks, shared with make_slug ----

// Unicode Normalization Form KC. Ill-formed UTF-8 becomes U+FFFD.
std::string normalize_nfkc(std::string_view text);
// Full Unicode lower-case mapping (root locale).
std::string lower_case_full(std::string_view text);
// Full Unicode upper-case mapping (root locale): "Cửa hàng Đỗ" ->
// "CỬA HÀNG ĐỖ", "ß" -> "SS".
std::string upper_case_full(std::string_view text);
// Membership of the Unicode White_Space property.
bool is_unicode_whitespace(char32_t c);
// The plain letter of a precomposed Vietnamese letter (á -> a, Ợ -> O,
// đ -> d), or `c` itself for any other character. With `lower_only`, only the
// lower-case letters are folded and upper-case ones are returned unchanged.
char32_t fold_accent_char(char32_t c, bool lower_only = false);

// UTF-8 <-> code points. Ill-formed UTF-8 decodes to U+FFFD.
std::u32string utf8_to_u32(std::string_view text);
std::string u32_to_utf8(std::u32string_view text);

}  // namespace mirel
