#pragma once
// Slugs: the hyphenated lower-case keys without accents or punctuation by
// which the Excel importers match header cells and names of related records,
// and from which a product's `crcSlug` is made. Both sides of every match are
// made by this one function.
#include <string>
#include <string_view>

namespace mirel {

// The ASCII characters a slug drops. The hyphen-minus, square brackets,
// braces and the reverse solidus are kept.
inline constexpr std::string_view SLUG_REMOVED_CHARS = "`~!@#|$%^&*()+=,./?><'\":;_";

// "Áo Sơ Mi (Trắng)" -> "ao-so-mi-trang". Each space becomes " - " before
// runs of hyphens are collapsed, and whitespace is deleted only at the end, so
// several spaces in a row leave several hyphens ("a  b" -> "a--b") and a
// hyphen next to a space at either end stays ("abc !" -> "abc-").
std::string make_slug(std::string_view text);

}  // namespace mirel
