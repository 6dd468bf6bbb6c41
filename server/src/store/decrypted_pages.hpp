#pragma once
// The pages the process deciphered lately, kept deciphered for every
// connection. SQLite drops a side reader's whole page cache at its first
// read after another connection's commit, so beside a seller each read
// deciphers and authenticates again the pages the one before it read,
// nearly all of them unchanged; a kept version is found and copied in a
// fraction of what checking its code and deciphering it cost
// (docs/frame/store.md, "The pages deciphered lately", has the figures).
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
//    any other key are not kept. A key's number holds within one age of
//    the kept versions: forget_decrypted_pages ends an age.
// 5. At most decrypted_page_count() versions are kept, each set of them
//    evicting the least lately used of its share (a clock). Their memory is
//    taken as it is first used, counts in the page caches' bound
//    (store/page_caches.hpp) and is left out of core dumps; an evicted
//    version's text is written over by the next.
// 6. forget_decrypted_pages (a swap of the data, the store's close) writes
//    every kept text over, gives the memory back to the system and forgets
//    the keys: after it nothing of the pages read before is kept here.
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
  std::uint64_t age = 0;                // the age code_key was numbered in
};

// A key's number in an age of the kept versions (rule 4).
struct KeyNumber {
  int number = -1;
  std::uint64_t age = 0;
};

// The number the keys of `size` bytes at `key` have among the keys seen
// (rule 4), -1 when kKeysMost others were seen first, with the age it
// holds in. Thread-safe.
KeyNumber key_number(const unsigned char* key, int size);

// The age of the kept versions now: each forget_decrypted_pages begins
// the next. A version of an earlier age is neither found nor kept.
std::uint64_t decrypted_pages_age();

// On a kept version: its text to `text` (kKeptPageText bytes), the number of
// the cipher key it was deciphered with to `cipher_key`; gives whether.
bool find_decrypted_page(const PageVersion& version, unsigned char* text, int* cipher_key);

// Keeps a checked version deciphered with the key numbered `cipher_key`
// (in the version's age).
void keep_decrypted_page(const PageVersion& version, const unsigned char* text, int cipher_key);

// Drops every kept version (rule 6) and begins a new age. For the moments
// no connection reads a page (a swap holds the data files alone, the
// store's close comes after its last read): a page read across it is at
// worst refused, never given a text of another key. Thread-safe.
void forget_decrypted_pages();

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
  std::int64_t held = 0;  // versions kept now
};
DecryptedPageCounts decrypted_page_counts();

}  // namespace mirel
