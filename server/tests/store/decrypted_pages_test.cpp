// The pages deciphered lately: a reader whose cache SQLite dropped after a
// commit finds the unchanged pages kept and reads the same rows; a page whose
// IV or stored code changed on disk is checked afresh and refused even while
// its version is kept; the kept versions are found by number, IV, code and
// key, and no more of them are kept than the count; a copy of the database
// keeps none of the pages it reads once.
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "store/database_copy.hpp"
#include "store/decrypted_pages.hpp"
#include "store/open.hpp"
#include "process_memory.hpp"
#include "test_server.hpp"

namespace mirel::test {
namespace {

constexpr const char* kDigestSql =
    "SELECT count(*) || ' ' || sum(length(body)) || ' ' || "
    "sum(unicode(substr(hex(body), 1 + (id * 37) % 5000, 1)) * id) FROM kept_case";

std::string digest_of(DbConn& conn) {
  auto text = conn.query_text(kDigestSql);
  return text && *text ? **text : std::string("no digest");
}

// One byte of the database file changed in place.
void flip_byte(const std::filesystem::path& file, std::streamoff at) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(at);
  char byte = 0;
  f.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x5a);
  f.seekp(at);
  f.write(&byte, 1);
}

// A file in the log's mode of 600 rows of 3,000 bytes (a page each), its
// log copied back: its writer, none when it could not be written.
std::optional<DbConn> write_kept_case(const std::filesystem::path& file, const std::string& key) {
  auto writer = open_encrypted(file, key);
  if (!writer) {
    ADD_FAILURE() << writer.error().text();
    return std::nullopt;
  }
  if (!writer->exec("PRAGMA journal_mode=WAL; CREATE TABLE kept_case(id INTEGER PRIMARY KEY, body BLOB); "
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                    "INSERT INTO kept_case(body) SELECT randomblob(3000) FROM n; "
                    "PRAGMA wal_checkpoint(TRUNCATE)")) {
    ADD_FAILURE() << "the rows were not written";
    return std::nullopt;
  }
  return std::optional<DbConn>(std::move(*writer));
}

TEST(DecryptedPages, AReaderAfterACommitFindsItsPagesKeptAndAChangedIvOrCodeIsRefused) {
  TempDir dir;
  const std::string key = random_hex_key();
  const auto file = dir.path / "kept.db";
  auto writer = write_kept_case(file, key);
  ASSERT_TRUE(writer);
  auto reader = open_encrypted(file, key);
  ASSERT_TRUE(reader) << reader.error().text();

  const auto before = decrypted_page_counts();
  const std::string first = digest_of(*reader);
  const auto after_first = decrypted_page_counts();
  EXPECT_GE(after_first.kept - before.kept, 600) << "the first read keeps what it checked";

  // A commit by the writer drops the reader's cache: its next read finds
  // the unchanged pages kept and answers as before, the new row counted.
  ASSERT_TRUE(writer->exec("INSERT INTO kept_case(body) VALUES (x'00')"));
  const std::string second = digest_of(*reader);
  const auto after_second = decrypted_page_counts();
  EXPECT_GE(after_second.found - after_first.found, 590);
  EXPECT_EQ(second.substr(0, 12), "601 1800001 ");
  EXPECT_EQ(second.substr(second.rfind(' ')), first.substr(first.rfind(' ')));
  ASSERT_TRUE(writer->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  reader->close();

  // Every page of the table is kept now; a page with its IV or its stored
  // code changed is still refused. (Page 5: a leaf of the table.)
  constexpr std::streamoff kPage = 4096;
  const struct {
    const char* what;
    std::streamoff at;
  } cases[] = {
      {"its IV", 4 * kPage + kKeptPageText},
      {"its stored code", 4 * kPage + kKeptPageText + kKeptPageIv + 3},
  };
  for (const auto& c : cases) {
    flip_byte(file, c.at);
    auto again = open_encrypted(file, key);
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_FALSE(again->query_text(kDigestSql)) << c.what;
    again->close();
    flip_byte(file, c.at);
    auto mended = open_encrypted(file, key);
    ASSERT_TRUE(mended) << mended.error().text();
    EXPECT_EQ(digest_of(*mended), second) << c.what;
  }
}

// A copy of the database and its check read every page once: they keep
// none of them, and find the versions other reads kept.
TEST(DecryptedPages, ACopyAndItsCheckKeepNothingNewAndFindWhatOthersKept) {
  TempDir dir;
  const std::string key = random_hex_key();
  const auto file = dir.path / "kept.db";
  auto writer = write_kept_case(file, key);
  ASSERT_TRUE(writer);
  auto copier = open_encrypted(file, key);
  ASSERT_TRUE(copier) << copier.error().text();
  const std::string whole = digest_of(*copier);
  copier->close();
  copier = open_encrypted(file, key);
  ASSERT_TRUE(copier) << copier.error().text();

  const auto before = decrypted_page_counts();
  ASSERT_TRUE(snapshot_export(*copier, dir.path / "first.db", key));
  const auto after_copy = decrypted_page_counts();
  EXPECT_EQ(after_copy.kept, before.kept) << "a copy keeps none of the pages it reads or checks";
  EXPECT_GE(after_copy.found - before.found, 590) << "it finds those the first read kept";

  // Another read on this thread, once the copy is done, keeps as before.
  auto copy = open_encrypted(dir.path / "first.db", key);
  ASSERT_TRUE(copy) << copy.error().text();
  EXPECT_EQ(digest_of(*copy), whole);
  EXPECT_GE(decrypted_page_counts().kept - after_copy.kept, 600);
}

struct Version {
  std::array<unsigned char, kKeptPageIv> iv{};
  std::array<unsigned char, kKeptPageCode> code{};
  std::uint32_t page = 0;
  PageVersion of(int key) const {
    return {.page = page, .iv = iv.data(), .code = code.data(), .code_key = key, .age = decrypted_pages_age()};
  }
};

Version random_version(std::uint32_t page) {
  Version v;
  v.page = page;
  EXPECT_EQ(RAND_bytes(v.iv.data(), kKeptPageIv), 1);
  EXPECT_EQ(RAND_bytes(v.code.data(), kKeptPageCode), 1);
  return v;
}

TEST(DecryptedPages, AVersionIsFoundByItsNumberIvCodeAndKeyAndNoMoreThanTheCountAreKept) {
  std::array<unsigned char, 32> raw{};
  ASSERT_EQ(RAND_bytes(raw.data(), 32), 1);
  forget_decrypted_pages();  // room for both keys, whatever the tests before kept
  const int key = key_number(raw.data(), 32).number;
  ASSERT_GE(key, 0);
  EXPECT_EQ(key_number(raw.data(), 32).number, key);
  raw[0] ^= 1;
  const int other_key = key_number(raw.data(), 32).number;
  ASSERT_GE(other_key, 0);
  EXPECT_NE(other_key, key);

  std::array<unsigned char, kKeptPageText> text{};
  std::array<unsigned char, kKeptPageText> read{};
  text.fill(7);
  const Version kept = random_version(42);
  keep_decrypted_page(kept.of(key), text.data(), 3);
  int cipher_key = -1;
  ASSERT_TRUE(find_decrypted_page(kept.of(key), read.data(), &cipher_key));
  EXPECT_EQ(read, text);
  EXPECT_EQ(cipher_key, 3);

  // Each field apart from the kept one's: not found.
  Version other_page = kept;
  other_page.page = 43;
  Version other_iv = kept;
  other_iv.iv[15] ^= 1;
  Version other_code = kept;
  other_code.code[63] ^= 1;
  const struct {
    const char* what;
    PageVersion version;
  } cases[] = {{"another page", other_page.of(key)},
               {"another IV", other_iv.of(key)},
               {"another code", other_code.of(key)},
               {"another key", kept.of(other_key)},
               {"no key", kept.of(-1)}};
  for (const auto& c : cases) EXPECT_FALSE(find_decrypted_page(c.version, read.data(), &cipher_key)) << c.what;

  // Twice the count kept: exactly the count stay findable (every share
  // full), the last among them.
  const std::int64_t count = decrypted_page_count();
  std::vector<Version> versions;
  versions.reserve(static_cast<std::size_t>(2 * count));
  for (std::int64_t i = 0; i < 2 * count; ++i) {
    versions.push_back(random_version(static_cast<std::uint32_t>(i)));
    keep_decrypted_page(versions.back().of(key), text.data(), 3);
  }
  std::int64_t found = 0;
  for (const Version& v : versions) found += find_decrypted_page(v.of(key), read.data(), &cipher_key) ? 1 : 0;
  EXPECT_EQ(found, count);
  EXPECT_TRUE(find_decrypted_page(versions.back().of(key), read.data(), &cipher_key));
}

// A kept text lies only in memory a core dump leaves out; a forgetting
// writes it over and gives its memory back, begins a new age (a version
// numbered before it is neither found nor kept) and forgets the keys, so
// keys past kKeysMost get numbers again.
TEST(DecryptedPages, AKeptTextLiesOutOfCoreDumpsAndAForgettingWipesItAndTheKeys) {
  NeedlePage own;
  ASSERT_NE(own.data(), nullptr);
  unsigned char* needle = own.data();
  unsigned char* text = own.data() + 64;
  ASSERT_EQ(RAND_bytes(needle, 24), 1);
  std::memset(text, 'p', kKeptPageText);
  std::memcpy(text + 1000, needle, 24);
  const std::string_view wanted(reinterpret_cast<const char*>(needle), 24);

  std::array<unsigned char, 32> raw{};
  ASSERT_EQ(RAND_bytes(raw.data(), 32), 1);
  const KeyNumber key = key_number(raw.data(), 32);
  ASSERT_GE(key.number, 0);
  const Version version = random_version(7);
  keep_decrypted_page(version.of(key.number), text, key.number);
  const auto kept = find_in_memory(wanted, own);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].out_of_dumps);
  EXPECT_GT(decrypted_page_counts().held, 0);

  const PageVersion numbered_before = version.of(key.number);
  forget_decrypted_pages();
  EXPECT_EQ(find_in_memory(wanted, own).size(), 0u);
  EXPECT_EQ(decrypted_page_counts().held, 0);
  std::array<unsigned char, kKeptPageText> read{};
  int cipher_key = -1;
  EXPECT_FALSE(find_decrypted_page(numbered_before, read.data(), &cipher_key));
  EXPECT_NE(decrypted_pages_age(), key.age);
  keep_decrypted_page(numbered_before, text, key.number);
  EXPECT_EQ(decrypted_page_counts().held, 0) << "a version of an age gone is not kept";

  // Keys past the most get no number until the next forgetting.
  for (int i = 0; i < kKeysMost; ++i) {
    raw[1] = static_cast<unsigned char>(i);
    EXPECT_GE(key_number(raw.data(), 32).number, 0) << i;
  }
  raw[1] = 0xff;
  EXPECT_EQ(key_number(raw.data(), 32).number, -1);
  forget_decrypted_pages();
  EXPECT_EQ(key_number(raw.data(), 32).number, 0);
  keep_decrypted_page(version.of(0), text, 0);
  EXPECT_TRUE(find_decrypted_page(version.of(0), read.data(), &cipher_key));
  forget_decrypted_pages();
}

}  // namespace
}  // namespace mirel::test
