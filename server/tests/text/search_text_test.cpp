/*
 * Checks how text is folded for search, name keys and slugs, and how random codes are drawn. The
 * folding tests run tables of input and expected text, many rows marking where two similar rules
 * part, such as a combining accent that one folds and another keeps. The accent table is also
 * checked letter by letter against ICU's decompositions. Random output has no fixed text to
 * compare, so those tests check its shape, its character counts within a tolerance, and that long
 * draws do not repeat. No test depends on another having run.
 */
#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <set>
#include <thread>

#include "text/slug.hpp"
#include "text/codes.hpp"
#include "text/search_text.hpp"

using namespace mirel;

namespace {

// Shared by the accent and slug tables; the token test declares its own Case, which hides this one
// inside that test.
struct Case {
  std::string input;
  std::string expected;
};

}  // namespace

// Absent, empty and blank parts must leave no stray separator behind. The forty spaces are too
// long for the phone-like form, so the ordinary path has to empty them too.
TEST(NormalizeSearchText, EmptyAndBlankPartsGiveEmptyText) {
  EXPECT_EQ(normalize_search_text({}), "");
  EXPECT_EQ(normalize_search_text({std::nullopt, std::nullopt}), "");
  EXPECT_EQ(normalize_search_text({"", ""}), "");
  EXPECT_EQ(normalize_search_text({"   "}), "");
  EXPECT_EQ(normalize_search_text({std::string(40, ' ')}), "");
}

// The phone-like form is judged on the joined text: 12 34 56 alone is compacted, but after another
// part it keeps its spaces. Elsewhere points are dropped while the apostrophe stays.
TEST(NormalizeSearchText, Examples) {
  struct PartsCase {
    std::vector<std::optional<std::string_view>> parts;
    std::string expected;
  };
  const std::vector<PartsCase> cases = {
      {{"Cà phê sữa", "12 34 56"}, "ca phe sua 12 34 56"},
      {{"Cà phê", std::nullopt, "", "ĐEN"}, "ca phe den"},
      // Phone-like texts of at most 14 characters are compacted.
      {{"12 34 56"}, "123456"},
      {{"1.234.567"}, "1234567"},
      {{"12.5"}, "125"},
      {{"+00 111222333"}, "00111222333"},
      {{"+00 111 222 333"}, "+00 111 222 333"},  // 16 characters with the trailing space
      {{"１２３４５６"}, "123456"},                   // full-width digits
      {{"1 2\t3"}, "12\t3"},                      // the digit form keeps a tab
      {{"St. Mary's"}, "st mary's"},
      {{"ÁO   SƠ MI"}, "ao so mi"},
      {{"Ấm trà 2.5L"}, "am tra 25l"},
      {{"a\xCC\x81"}, "a"},  // a + combining acute is composed, then folded
      {{"  Nguyễn\u00A0\u3000Văn\tAn  "}, "nguyen van an"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_search_text(std::span<const std::optional<std::string_view>>(c.parts)), c.expected)
        << "first part: " << c.parts.front().value_or("<absent>");
  }
}

// The space between parts counts toward the 255: 200 letters, one space and 54 more letters.
TEST(NormalizeSearchText, LimitAppliesToJoinedText) {
  const std::string a200(200, 'a');
  EXPECT_EQ(normalize_search_text({std::string(300, 'a')}), std::string(255, 'a'));
  EXPECT_EQ(normalize_search_text({a200, a200}), a200 + " " + std::string(54, 'a'));
  // The limit counts characters, not bytes.
  std::string accented;
  // Each ế takes three bytes in UTF-8, so a cut at 255 bytes would leave only 85 letters.
  for (int i = 0; i < 300; ++i) accented += "ế";
  EXPECT_EQ(normalize_search_text({accented}), std::string(255, 'e'));
}

// Works character by character without composing first, so a letter followed by a combining mark
// keeps the mark, unlike in normalize_search_text.
TEST(FoldVietnameseAccents, Examples) {
  const std::vector<Case> cases = {
      {"Đường Phố", "duong pho"}, {"ĐẶNG", "dang"}, {"Hello", "hello"}, {"Á", "a"},
      {"Ñ", "ñ"},  // outside the table: kept, lower-cased
      {"a\xCC\x81", "a\xCC\x81"},  // a combining mark is not folded
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_vietnamese_accents(c.input), c.expected) << c.input;
}

// The table holds exactly the 134 precomposed Vietnamese letters: every
// letter that folds decomposes to its plain letter plus marks (or is đ/Đ),
// and the count per plain letter is 17 for a/o, 11 for e/u, 5 for i/y.
TEST(FoldVietnameseAccents, TableCoversEveryVietnameseLetter) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  // Must stop the test on failure, since the loop below calls through nfd.
  ASSERT_TRUE(U_SUCCESS(status));
  std::map<char32_t, int> per_base;
  // Starts just past ASCII and runs beyond U+1EF9, the last Vietnamese letter, so a stray entry
  // among other accented letters would also be counted.
  for (char32_t c = 0x80; c < 0x2000; ++c) {
    const char32_t folded = fold_accent_char(c);
    if (folded == c) continue;
    ++per_base[folded];
    // The stroke of đ is no combining mark: Unicode gives the letter no decomposition, so the
    // check below would find đ itself and not d.
    if (c == U'đ' || c == U'Đ') continue;
    icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString(static_cast<UChar32>(c)), status);
    // A full decomposition puts the plain letter first: ế becomes e, circumflex, acute.
    EXPECT_EQ(static_cast<char32_t>(decomposed.char32At(0)), folded) << std::hex << static_cast<uint32_t>(c);
  }
  // The 17 for a are five tone marks on a, plus ă and â with six forms each; e has five plus six
  // for ê. Equality of the maps also refuses any other plain letter.
  const std::map<char32_t, int> expected = {
      {U'a', 17}, {U'A', 17}, {U'd', 1}, {U'D', 1}, {U'e', 11}, {U'E', 11}, {U'i', 5},
      {U'I', 5},  {U'o', 17}, {U'O', 17}, {U'u', 11}, {U'U', 11}, {U'y', 5}, {U'Y', 5}};
  EXPECT_EQ(per_base, expected);
  EXPECT_EQ(fold_accent_char(U'Ố', /*lower_only=*/true), U'Ố');
  EXPECT_EQ(fold_accent_char(U'ố', /*lower_only=*/true), U'o');
}

// Unlike the search text, a name key keeps accents and punctuation, so names differing only in an
// accent get different keys. Full-width letters still become ordinary ones, and a tab counts as a
// space.
TEST(FoldNameKey, KeepsAccentsCollapsesSpaceAndLowers) {
  EXPECT_EQ(fold_name_key("  Cà   Phê  Sữa "), "cà phê sữa");
  EXPECT_EQ(fold_name_key("ＴＲẦＮ"), "trần");
  EXPECT_EQ(fold_name_key("Ng. Văn\tAn!"), "ng. văn an!");
  // Full lower-case mapping: one character may become two.
  EXPECT_EQ(fold_name_key("\u0130"), "i\u0307");
}

TEST(SearchTokens, WalkReducesEachWordAndSkipsEmptiedOnes) {
  struct Case {
    std::string text;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\u00a0 ", {}},
      // Case is kept; punctuation inside a word is dropped, not a split.
      {"  Áo, THUN-đỏ !! ", {"Áo", "THUNđỏ"}},
      // A word of punctuation alone is skipped.
      {"nguyen - van", {"nguyen", "van"}},
      // U+00C0..U+1EF9 kept (× is in the range), ỹ (U+1EF9) kept, U+1EFA and emoji dropped.
      {"a\u00d7b \u1ef9\u1efa \U0001F600", {"a\u00d7b", "\u1ef9"}},
      // Unicode white space separates: no-break space, ideographic space.
      {"x\u00a0y\u3000z", {"x", "y", "z"}},
      {"0912.345.678", {"0912345678"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(search_tokens(c.text), c.tokens) << c.text;
    // The walk by hand ends at the text's end and stays there.
    std::size_t position = 0;
    std::size_t n = 0;
    while (auto token = next_search_token(c.text, position)) ++n;
    EXPECT_EQ(n, c.tokens.size()) << c.text;
    // Trailing separators and emptied words must be consumed as well, as in the row ending with
    // two exclamation marks and a space.
    EXPECT_EQ(position, c.text.size()) << c.text;
    EXPECT_FALSE(next_search_token(c.text, position)) << c.text;
  }
}

// The rows pin the order of the steps. Typed hyphens are collapsed and trimmed before spaces turn
// into hyphens, so a--b gives a-b while two spaces give a--b, and "! abc" keeps a leading hyphen
// from its space. Outer white space goes first, and an inner tab is dropped rather than turned
// into a hyphen.
TEST(MakeSlug, Examples) {
  const std::vector<Case> cases = {
      {"Áo Sơ Mi (Trắng)", "ao-so-mi-trang"},
      {"Đồng hồ", "dong-ho"},
      {"100% cotton", "100-cotton"},
      {"a b", "a-b"},
      {"a  b", "a--b"},
      {"a - b", "a---b"},
      {"a--b", "a-b"},
      {"---abc", "abc"},
      {"-abc-", "abc"},
      {"abc !", "abc-"},
      {"! abc", "-abc"},
      {"a\tb", "ab"},
      {"Trà + Sữa / Đá#", "tra--sua--da"},
      {"a_b", "ab"},
      {"[a]", "[a]"},
      {"{a}\\b", "{a}\\b"},
      {"  Tên   ", "ten"},
      {"ＳＩＺＥ Ｌ", "size-l"},
      {"`~!@#|$%^&*()+=,./?><'\":;_", ""},
      {"", ""},
      {" \t\u3000\u00A0 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(make_slug(c.input), c.expected) << c.input;
}

// The passes are not repeated until nothing changes: of the lengths 1 to 40, only 39 leaves two
// hyphens. A loop that collapses every run fully would change that slug.
TEST(MakeSlug, HyphenRunsCollapseByFixedPasses) {
  for (int n = 1; n <= 40; ++n) {
    const std::string slug = make_slug("a" + std::string(n, '-') + "b");
    const std::string expected = n == 39 ? "a--b" : "a-b";
    EXPECT_EQ(slug, expected) << n << " hyphens";
  }
}

TEST(RandomCodes, ShortCodesHaveTheirShapeAndEvenFrequencies) {
  const std::regex shape("[1-9][ABCDEFGHKLMNPQRSTUVWXYZ][1-9][ABCDEFGHKLMNPQRSTUVWXYZ][1-9][ABCDEFGHKLMNPQRSTUVWXYZ]");
  // With 23 letters this expects 1000 of each per letter position, and about 2556 of each of the
  // nine digits. The 20% tolerance allows 200 either way for a letter, over six standard
  // deviations, so chance alone hardly ever fails the test.
  constexpr int kDraws = 23000;
  std::array<std::map<char, int>, 6> counts;
  for (int i = 0; i < kDraws; ++i) {
    const std::string code = make_short_code();
    ASSERT_TRUE(std::regex_match(code, shape)) << code;
    for (std::size_t p = 0; p < 6; ++p) ++counts[p][code[p]];
  }
  for (std::size_t p = 0; p < 6; ++p) {
    const std::string_view alphabet = p % 2 == 0 ? CODE_DIGITS : CODE_LETTERS;
    // Has to precede the loop, because counts[p][c] inserts a zero entry for a character never
    // drawn.
    ASSERT_EQ(counts[p].size(), alphabet.size()) << "position " << p;
    const double expected = static_cast<double>(kDraws) / static_cast<double>(alphabet.size());
    for (char c : alphabet) {
      EXPECT_NEAR(counts[p][c], expected, expected * 0.2) << "position " << p << " char " << c;
    }
  }
}

TEST(RandomCodes, RandomStringFromDrawsWholeCharacters) {
  const std::string shop_code = random_string_from(CODE_DIGITS, 6);
  EXPECT_TRUE(std::regex_match(shop_code, std::regex("[1-9]{6}"))) << shop_code;

  const std::string alphabet = "ĂÂĐỮ";
  const std::set<char32_t> allowed = {U'Ă', U'Â', U'Đ', U'Ữ'};
  const std::string drawn = random_string_from(alphabet, 50);
  const std::u32string chars = utf8_to_u32(drawn);
  // The alphabet is four characters in nine bytes; a draw by bytes would break them apart, so the
  // length is counted after decoding.
  ASSERT_EQ(chars.size(), 50u);
  for (char32_t c : chars) EXPECT_TRUE(allowed.contains(c));

  // A character listed twice is drawn twice as often.
  const std::string weighted = random_string_from("aab", 30000);
  const auto a = std::count(weighted.begin(), weighted.end(), 'a');
  EXPECT_NEAR(static_cast<double>(a) / 30000.0, 2.0 / 3.0, 0.03);
}

TEST(RandomCodes, ThreadsDrawIndependently) {
  std::vector<std::string> drawn(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    // Each thread writes only its own element, and the vector is not resized until all have
    // joined; growing it earlier could move the strings while they are written.
    threads.emplace_back([&drawn, i] { drawn[i] = random_string_from(CODE_LETTERS, 24); });
  }
  for (auto& t : threads) t.join();
  drawn.push_back(random_string_from(CODE_LETTERS, 24));
  drawn.push_back(random_string_from(CODE_LETTERS, 24));
  // With 24 letters a text, a chance repeat is out of the question, so an equal pair would mean
  // two draws shared the same random sequence.
  EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), drawn.size());
}
