#include "store/decrypted_pages.hpp"

#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "store/page_caches.hpp"
#include "store/wiping_allocator.hpp"

namespace mirel {

namespace {

constexpr int kShares = 16;

// Left untouched until used, so that a share's memory is resident only as
// far as it was filled.
struct Entry {
  std::array<std::uint64_t, 2> iv;
  std::uint32_t page;
  std::int32_t next;
  std::int16_t code_key;
  std::int16_t cipher_key;
  bool used;
  std::array<unsigned char, kKeptPageCode> code;
  std::array<unsigned char, kKeptPageText> text;
};

constexpr std::int64_t kCount = static_cast<std::int64_t>(kDecryptedPagesKib) * 1024 / sizeof(Entry);
constexpr int kShareCount = static_cast<int>(kCount / kShares);

constexpr int buckets_of(int count) {
  int buckets = 1;
  while (buckets < 2 * count) buckets *= 2;
  return buckets;
}
constexpr int kBuckets = buckets_of(kShareCount);

// One share of the versions, under its own mutex, its entries taken as
// they are first used (rule 5), with what it found and kept (counted under
// the mutex it holds anyway, so no line of memory is shared by every read).
struct Share {
  std::mutex mutex;
  Entry* entries = nullptr;  // kShareCount of them, mapped (map_entries)
  std::vector<std::int32_t> heads;
  int size = 0;
  int hand = 0;
  std::int64_t found = 0;
  std::int64_t kept = 0;
};

struct Kept {
  std::array<Share, kShares> shares;
  std::mutex keys_mutex;
  std::array<std::array<unsigned char, SHA256_DIGEST_LENGTH>, kKeysMost> keys{};  // under keys_mutex
  int key_count = 0;                                                              // under keys_mutex
  std::atomic<std::uint64_t> age{0};  // written under keys_mutex
};

constexpr std::size_t kShareBytes = sizeof(Entry) * kShareCount;

// A share's entries in a mapping of their own, out of core dumps (rule 5);
// nullptr when none could be had (that share then keeps nothing).
Entry* map_entries() {
  return static_cast<Entry*>(map_out_of_dumps(kShareBytes));
}

// The entries written over as far as they were used, then unmapped.
void unmap_entries(Share& share) {
  if (share.entries == nullptr) return;
  OPENSSL_cleanse(share.entries, sizeof(Entry) * static_cast<std::size_t>(share.size));
  (void)munmap(share.entries, kShareBytes);
  share.entries = nullptr;
  std::vector<std::int32_t>().swap(share.heads);
  share.size = 0;
  share.hand = 0;
}

// The OnePassReads living on this thread.
thread_local int one_pass_reads = 0;

// Never destroyed: a connection may read on another thread while the
// process ends.
Kept& kept() {
  static Kept* const all = new Kept;
  return *all;
}

std::array<std::uint64_t, 2> iv_of(const unsigned char* iv) {
  std::array<std::uint64_t, 2> words{};
  std::memcpy(words.data(), iv, sizeof words);
  return words;
}

Share& share_of(const std::array<std::uint64_t, 2>& iv) { return kept().shares[iv[1] % kShares]; }
std::size_t bucket_of(const std::array<std::uint64_t, 2>& iv) { return iv[0] & (kBuckets - 1); }

bool same_version(const Entry& e, const PageVersion& v, const std::array<std::uint64_t, 2>& iv) {
  return e.iv == iv && e.page == v.page && e.code_key == v.code_key &&
         std::memcmp(e.code.data(), v.code, kKeptPageCode) == 0;
}

std::int32_t find_in(Share& share, const PageVersion& v, const std::array<std::uint64_t, 2>& iv) {
  if (share.entries == nullptr) return -1;
  for (std::int32_t at = share.heads[bucket_of(iv)]; at >= 0; at = share.entries[at].next)
    if (same_version(share.entries[at], v, iv)) return at;
  return -1;
}

void unlink(Share& share, std::int32_t at) {
  std::int32_t* link = &share.heads[bucket_of(share.entries[at].iv)];
  while (*link != at) link = &share.entries[*link].next;
  *link = share.entries[at].next;
}

// The entry a new version takes: an unused one, or the clock's first not
// used since it last passed.
std::int32_t victim_of(Share& share) {
  if (share.size < kShareCount) return share.size++;
  while (share.entries[share.hand].used) {
    share.entries[share.hand].used = false;
    share.hand = (share.hand + 1) % kShareCount;
  }
  const std::int32_t at = share.hand;
  share.hand = (share.hand + 1) % kShareCount;
  unlink(share, at);
  return at;
}

}  // namespace

KeyNumber key_number(const unsigned char* key, int size) {
  Kept& all = kept();
  if (key == nullptr || size <= 0) return {.age = all.age.load()};
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(key, static_cast<std::size_t>(size), digest.data());
  std::lock_guard lock(all.keys_mutex);
  KeyNumber number{.age = all.age.load()};
  for (int i = 0; i < all.key_count; ++i)
    if (all.keys[i] == digest) number.number = i;
  if (number.number < 0 && all.key_count < kKeysMost) {
    all.keys[all.key_count] = digest;
    number.number = all.key_count++;
  }
  return number;
}

std::uint64_t decrypted_pages_age() { return kept().age.load(); }

bool find_decrypted_page(const PageVersion& version, unsigned char* text, int* cipher_key) {
  if (version.code_key < 0) return false;
  const auto iv = iv_of(version.iv);
  Share& share = share_of(iv);
  std::lock_guard lock(share.mutex);
  if (version.age != kept().age.load()) return false;
  const std::int32_t at = find_in(share, version, iv);
  if (at < 0) return false;
  Entry& e = share.entries[at];
  e.used = true;
  std::memcpy(text, e.text.data(), kKeptPageText);
  *cipher_key = e.cipher_key;
  ++share.found;
  return true;
}

OnePassReads::OnePassReads() { ++one_pass_reads; }
OnePassReads::~OnePassReads() { --one_pass_reads; }

void keep_decrypted_page(const PageVersion& version, const unsigned char* text, int cipher_key) {
  if (version.code_key < 0 || cipher_key < 0 || one_pass_reads > 0) return;
  const auto iv = iv_of(version.iv);
  Share& share = share_of(iv);
  std::lock_guard lock(share.mutex);
  if (version.age != kept().age.load()) return;
  if (share.entries == nullptr) {
    if ((share.entries = map_entries()) == nullptr) return;
    share.heads.assign(kBuckets, -1);
  }
  if (find_in(share, version, iv) >= 0) return;
  const std::int32_t at = victim_of(share);
  Entry& e = share.entries[at];
  e.iv = iv;
  e.page = version.page;
  e.code_key = static_cast<std::int16_t>(version.code_key);
  e.cipher_key = static_cast<std::int16_t>(cipher_key);
  e.used = true;
  std::memcpy(e.code.data(), version.code, kKeptPageCode);
  std::memcpy(e.text.data(), text, kKeptPageText);
  const std::size_t bucket = bucket_of(iv);
  e.next = share.heads[bucket];
  share.heads[bucket] = at;
  ++share.kept;
}

void forget_decrypted_pages() {
  Kept& all = kept();
  {
    // The new age first: a version numbered before it is kept nowhere from
    // here on, so none lands in a share already emptied.
    std::lock_guard lock(all.keys_mutex);
    all.age.fetch_add(1);
    OPENSSL_cleanse(all.keys.data(), sizeof all.keys);
    all.key_count = 0;
  }
  for (Share& share : all.shares) {
    std::lock_guard lock(share.mutex);
    unmap_entries(share);
  }
}

std::int64_t decrypted_page_count() { return static_cast<std::int64_t>(kShareCount) * kShares; }

DecryptedPageCounts decrypted_page_counts() {
  DecryptedPageCounts counts;
  for (Share& share : kept().shares) {
    std::lock_guard lock(share.mutex);
    counts.found += share.found;
    counts.kept += share.kept;
    counts.held += share.size;
  }
  return counts;
}

}  // namespace mirel
