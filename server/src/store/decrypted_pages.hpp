#pragma once
// The pages the process deciphered lately, kept deciphered for every
// connection. SQLite drops a side reader's whole page cache at its first
// read after another connection's commit, so beside a seller each read
// deciphers and authenticates again the pages the one before it read,
// nearly all of them unchanged (four report clients beside a sale every
// 50 ms: some 128,000 pages a second, of under 100,000 versions in 30 s).
// Checking a page's code (HMAC-SHA512) and deciphering it cost some 6 µs; a
// kept version is found and copied in a fraction of that.
//
// THE VERSIONS
// 1. A page version is its number, its IV and its code as stored in the
//    page: the library writes every page with a fresh random IV, so two
//    writes of a page never share them.
// 2. Only a version whose code the library checked is kept: the cipher keeps
//    it after the code it computed for those bytes equalled the stored code,
//    with the text it deciphered.
// 3. A page read again with the same number, IV and stored code under the
//    same keys is that version: its code is the kept code (the library then
//    compares it with the stored one, equal) and its text the kept text. A
//    page whose stored bytes were changed under its IV and code reads as the
//    version this process checked, as a copy of that version put back in
//    the file would; a changed IV or code is checked afresh and refused.
// 4. The keys are told apart by their SHA-256 digests (the keys themselves
//    are not copied); at most kKeysMost of them are kept apart, pages under
//    any other key are not kept.
// 5. At most decrypted_page_count() versions are kept, each set of them
//    evicting the least lately used of its share (a clock). Their memory is
//    taken as it is first used and counts in the page caches' bound
//    (store/page_caches.hpp); an evicted version's text is written over by
//    the next, and the memory goes back only with the process.
#include <cstdint>

namespace mirel {

// A page's text: a 4096-byte page less its reserve (IV 16, code 64, 0 more).
inline constexpr int kKeptPageText = 4016;
inline constexpr int kKeptPageIv = 16;
inline constexpr int kKeptPageCode = 64;
inline constexpr int kKeysMost = 16;

struct PageVersion {
  std::uint32_t page = 0;
  const unsigned char* iv = nullptr;    // kKeptPageIv bytes
  const unsigned char* code = nullptr;  // kKeptPageCode bytes, as stored
  int code_key = -1;                    // key_number of the HMAC key
};

// The number the keys of `size` bytes at `key` have among the keys seen
// (rule 4), or -1 when kKeysMost others were seen first. Thread-safe.
int key_number(const unsigned char* key, int size);

// On a kept version: its text to `text` (kKeptPageText bytes), the number of
// the cipher key it was deciphered with to `cipher_key`; gives whether.
bool find_decrypted_page(const PageVersion& version, unsigned char* text, int* cipher_key);

// Keeps a checked version deciphered with the key numbered `cipher_key`.
void keep_decrypted_page(const PageVersion& version, const unsigned char* text, int cipher_key);

// While one lives, the pages its thread reads keep no new versions (kept
// ones are still found): a copy of the database and its check read each
// page once, and keeping those would put out the versions the screens read
// again. They nest.
class OnePassReads {
 public:
  OnePassReads();
  ~OnePassReads();
  OnePassReads(const OnePassReads&) = delete;
  OnePassReads& operator=(const OnePassReads&) = delete;
};

// The most versions kept.
std::int64_t decrypted_page_count();

// What the process found kept and kept anew (for the tests and benchmarks).
struct DecryptedPageCounts {
  std::int64_t found = 0;
  std::int64_t kept = 0;
};
DecryptedPageCounts decrypted_page_counts();

}  // namespace mirel
