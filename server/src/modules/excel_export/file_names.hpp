#pragma once
// Names of exported workbooks and their download links. Shared with every
// export built on this frame (pay-book and product workbooks).
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel {

// Free text made safe for a file name: decomposed (NFD), combining marks
// U+0300..U+036F dropped, đ/Đ -> d/D; trimmed of Unicode white space; only
// ASCII letters, digits, white space, '-', '.' and '_' kept; every run of
// white space becomes one '-' and every run of '.' one '.', so that no name
// made from it holds "..", which the download route refuses.
// "Cửa hàng Đức Anh" -> "Cua-hang-Duc-Anh"; "Shop A&B..." -> "Shop-AB.".
std::string ascii_file_name(std::string_view text);

// Percent-encoding of the text's UTF-8 bytes: ASCII letters, digits and
// - _ . ! ~ * ' ( ) stay, every other byte becomes %XX (upper-case hex).
std::string encode_uri_component(std::string_view text);

// True for a name the download route serves: 5 to 200 bytes, ending in
// ".xlsx", not starting with '.', without "..", made only of ASCII letters,
// digits and ( ) - . _.
bool is_downloadable_file_name(std::string_view name);

// The name of an export file: "{prefix}({millis}).xlsx". The frame takes the
// next millisecond when a file of that name already exists.
struct ExportFileName {
  std::string prefix;
  std::int64_t millis = 0;
  std::string text() const;
};

}  // namespace mirel
