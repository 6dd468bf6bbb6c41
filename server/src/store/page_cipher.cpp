#include "store/page_cipher.hpp"

#include <dlfcn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlcipher/sqlite3.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "store/decrypted_pages.hpp"

namespace mirel {

namespace {

// SQLCipher's provider calls: exported by the 4.6 builds but declared in no
// installed header, so looked up in the loaded library at run time (rule 3):
// a library without one of them still loads, and its own cipher serves.
using SetupFn = void (*)(void* provider);
using GetProviderFn = void* (*)();
using RegisterFn = int (*)(void* provider);
using LibraryMallocFn = void* (*)(sqlite3_uint64 size);

struct ProviderCalls {
  SetupFn openssl_setup = nullptr;
  GetProviderFn get_provider = nullptr;
  RegisterFn register_provider = nullptr;
  LibraryMallocFn library_malloc = nullptr;
};

ProviderCalls g_calls;
// Why the library's cipher serves, set while installing (under its once).
std::string_view g_why;

// The library's symbol `name` as a function of type Fn, or nullptr (the
// service then says which was missing).
template <class Fn>
Fn library_call(const char* name) {
  void* found = dlsym(RTLD_DEFAULT, name);
  if (found == nullptr && g_why.empty()) g_why = name;
  return reinterpret_cast<Fn>(found);
}

bool look_up_calls() {
  g_why = {};
  g_calls.openssl_setup = library_call<SetupFn>("sqlcipher_openssl_setup");
  g_calls.get_provider = library_call<GetProviderFn>("sqlcipher_get_provider");
  g_calls.register_provider = library_call<RegisterFn>("sqlcipher_register_provider");
  g_calls.library_malloc = library_call<LibraryMallocFn>("sqlcipher_malloc");
  return g_why.empty();
}

std::mutex g_service_mutex;
PageCipherService g_service{.ours = false, .version = {}, .why = "not-installed"};  // under g_service_mutex

// The library build the table was written for, and its provider's entries.
constexpr std::string_view kCipherVersion = "4.6.1 community";
constexpr int kEntries = 17;
constexpr int kProviderName = 2;
constexpr int kHmacEntry = 5;
constexpr int kCipherEntry = 7;
constexpr int kCipherName = 8;
constexpr int kKeySize = 9;
constexpr int kIvSize = 10;
constexpr int kBlockSize = 11;
constexpr int kHmacSize = 12;

// The library's codes: its results, its directions and its HMAC algorithms.
constexpr int kOk = SQLITE_OK;
constexpr int kError = SQLITE_ERROR;
constexpr int kDecrypt = 0;
constexpr int kEncrypt = 1;
constexpr int kHmacSha512 = 2;

using NameFn = const char* (*)(void*);
using SizeFn = int (*)(void*);
using HmacSizeFn = int (*)(void*, int);
using HmacFn = int (*)(void*, int algorithm, unsigned char* key, int key_sz, unsigned char* in, int in_sz,
                       unsigned char* in2, int in2_sz, unsigned char* out);
using CipherFn = int (*)(void*, int mode, unsigned char* key, int key_sz, unsigned char* iv, unsigned char* in,
                         int in_sz, unsigned char* out);

constexpr int kKeyBytes = 32;
constexpr int kHmacKeyMost = 64;
// A page of 4096 bytes as the library hands it to the code and the cipher:
// its text, then its IV (the code covers both, then the page's number), then
// its stored code.
constexpr int kCodedBytes = kKeptPageText + kKeptPageIv;
constexpr int kPageNumberBytes = 4;

HmacFn g_library_hmac = nullptr;
CipherFn g_library_cipher = nullptr;
EVP_CIPHER* g_aes = nullptr;
EVP_MAC* g_hmac = nullptr;
sqlite3* g_pin = nullptr;

const char* digest_of(int algorithm) {
  switch (algorithm) {
    case 0: return "SHA1";
    case 1: return "SHA256";
    case kHmacSha512: return "SHA512";
    default: return nullptr;
  }
}

// What the code of a page just read left for its deciphering, on the same
// thread: the library checks a page's code, then deciphers it.
struct PageInHand {
  const unsigned char* page = nullptr;  // none
  std::array<unsigned char, kKeptPageIv> iv{};
  std::array<unsigned char, kKeptPageCode> stored_code{};
  PageVersion version{.iv = iv.data(), .code = stored_code.data()};
  bool found = false;  // `text` is the kept version's
  int cipher_key = -1;
  std::array<unsigned char, kKeptPageCode> code{};  // computed, when not found
  std::array<unsigned char, kKeptPageText> text{};

  PageInHand() = default;
  PageInHand(const PageInHand&) = delete;
  PageInHand& operator=(const PageInHand&) = delete;
};

// One thread's contexts and the keys they hold (rule 2), with the keys'
// numbers among the kept pages' (store/decrypted_pages.hpp).
struct ThreadCipher {
  std::array<EVP_CIPHER_CTX*, 2> cipher{};
  std::array<std::array<unsigned char, kKeyBytes>, 2> cipher_key{};
  std::array<bool, 2> keyed{};
  std::array<unsigned char, kKeyBytes> numbered_key{};
  KeyNumber numbered_key_number;
  EVP_MAC_CTX* mac = nullptr;
  std::array<unsigned char, kHmacKeyMost> mac_key{};
  int mac_key_size = -1;
  int mac_algorithm = -1;
  KeyNumber mac_key_number;
  PageInHand in_hand;
  const unsigned char* enciphered = nullptr;  // the page last enciphered, coded next

  ThreadCipher() = default;
  ThreadCipher(const ThreadCipher&) = delete;
  ThreadCipher& operator=(const ThreadCipher&) = delete;
  ~ThreadCipher() {
    for (EVP_CIPHER_CTX* c : cipher) EVP_CIPHER_CTX_free(c);
    EVP_MAC_CTX_free(mac);
    OPENSSL_cleanse(cipher_key.data(), sizeof cipher_key);
    OPENSSL_cleanse(numbered_key.data(), numbered_key.size());
    OPENSSL_cleanse(mac_key.data(), mac_key.size());
    OPENSSL_cleanse(in_hand.text.data(), in_hand.text.size());
  }
};

ThreadCipher& thread_cipher() {
  thread_local ThreadCipher kept;
  return kept;
}

int run_cipher(ThreadCipher& kept, int mode, unsigned char* key, unsigned char* iv, unsigned char* in, int in_sz,
               unsigned char* out) {
  EVP_CIPHER_CTX*& c = kept.cipher[mode];
  if (c == nullptr && (c = EVP_CIPHER_CTX_new()) == nullptr) return kError;
  auto& held = kept.cipher_key[mode];
  if (!kept.keyed[mode] || std::memcmp(held.data(), key, kKeyBytes) != 0) {
    kept.keyed[mode] = false;
    if (EVP_CipherInit_ex2(c, g_aes, key, iv, mode, nullptr) != 1 || EVP_CIPHER_CTX_set_padding(c, 0) != 1)
      return kError;
    std::memcpy(held.data(), key, kKeyBytes);
    kept.keyed[mode] = true;
  } else if (EVP_CipherInit_ex2(c, nullptr, nullptr, iv, mode, nullptr) != 1) {
    return kError;
  }
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(c, out, &written, in, in_sz) != 1) return kError;
  if (EVP_CipherFinal_ex(c, out + written, &last) != 1) return kError;
  return written + last == in_sz ? kOk : kError;
}

// The cipher key's number among the kept pages' keys, kept for the last key
// within the kept pages' age.
KeyNumber cipher_key_number(ThreadCipher& kept, const unsigned char* key) {
  if (kept.numbered_key_number.number < 0 || kept.numbered_key_number.age != decrypted_pages_age() ||
      std::memcmp(kept.numbered_key.data(), key, kKeyBytes) != 0) {
    kept.numbered_key_number = key_number(key, kKeyBytes);
    std::memcpy(kept.numbered_key.data(), key, kKeyBytes);
  }
  return kept.numbered_key_number;
}

// A page deciphered right after its code was found or computed: the kept
// version's text, or the text deciphered, kept when the code computed for
// the page is the one stored in it. A kept version found under another
// cipher key than it was deciphered with is refused (one code key goes with
// one cipher key), and so is one whose key numbers a forgetting of the kept
// pages made meaningless in between. The thread's copy of a kept text is
// written over once handed on.
int decipher_in_hand(ThreadCipher& kept, unsigned char* key, unsigned char* iv, unsigned char* in,
                     unsigned char* out) {
  PageInHand& hand = kept.in_hand;
  hand.page = nullptr;
  if (hand.found) {
    const KeyNumber number = cipher_key_number(kept, key);
    if (number.age != hand.version.age || number.number != hand.cipher_key) return kError;
    std::memcpy(out, hand.text.data(), kKeptPageText);
    OPENSSL_cleanse(hand.text.data(), hand.text.size());
    return kOk;
  }
  const int rc = run_cipher(kept, kDecrypt, key, iv, in, kKeptPageText, out);
  if (rc == kOk && std::memcmp(hand.code.data(), in + kCodedBytes, kKeptPageCode) == 0) {
    const KeyNumber number = cipher_key_number(kept, key);
    if (number.age == hand.version.age) keep_decrypted_page(hand.version, out, number.number);
  }
  return rc;
}

int page_cipher(void* ctx, int mode, unsigned char* key, int key_sz, unsigned char* iv, unsigned char* in, int in_sz,
                unsigned char* out) {
  if (key_sz != kKeyBytes || (mode != kDecrypt && mode != kEncrypt) || in_sz < 0)
    return g_library_cipher(ctx, mode, key, key_sz, iv, in, in_sz, out);
  ThreadCipher& kept = thread_cipher();
  if (mode == kDecrypt && in_sz == kKeptPageText && kept.in_hand.page == in &&
      std::memcmp(kept.in_hand.iv.data(), iv, kKeptPageIv) == 0)
    return decipher_in_hand(kept, key, iv, in, out);
  kept.in_hand.page = nullptr;
  kept.enciphered = mode == kEncrypt ? out : nullptr;
  return run_cipher(kept, mode, key, iv, in, in_sz, out);
}

// The thread's HMAC context set up for the key (rule 2): afresh on another
// key or algorithm, else from its keyed state. Gives whether it is.
bool mac_ready(ThreadCipher& kept, const char* digest, int algorithm, unsigned char* key, int key_sz) {
  if (kept.mac == nullptr && (kept.mac = EVP_MAC_CTX_new(g_hmac)) == nullptr) return false;
  const auto key_bytes = static_cast<std::size_t>(key_sz);
  if (kept.mac_algorithm == algorithm && kept.mac_key_size == key_sz &&
      std::memcmp(kept.mac_key.data(), key, key_bytes) == 0)
    return EVP_MAC_init(kept.mac, nullptr, 0, nullptr) == 1;
  kept.mac_algorithm = -1;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                               OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(kept.mac, key, key_bytes, params) != 1) return false;
  std::memcpy(kept.mac_key.data(), key, key_bytes);
  kept.mac_key_size = key_sz;
  kept.mac_algorithm = algorithm;
  kept.mac_key_number = algorithm == kHmacSha512 ? key_number(key, key_sz) : KeyNumber{};
  return true;
}

// The code of `in` then `in2` on the context mac_ready set up.
int mac_of(ThreadCipher& kept, unsigned char* in, int in_sz, unsigned char* in2, int in2_sz, unsigned char* out) {
  if (EVP_MAC_update(kept.mac, in, static_cast<std::size_t>(in_sz)) != 1) return kError;
  if (in2 != nullptr && EVP_MAC_update(kept.mac, in2, static_cast<std::size_t>(in2_sz)) != 1) return kError;
  std::size_t length = 0;
  return EVP_MAC_final(kept.mac, out, &length, EVP_MAC_CTX_get_mac_size(kept.mac)) == 1 ? kOk : kError;
}

// The code of a page as the library reads it (its text and IV, then its
// number): a kept version's (store/decrypted_pages.hpp), or computed and
// left in hand for its deciphering. A page just enciphered (written: its
// code comes after its cipher) is only coded.
int page_read_hmac(ThreadCipher& kept, const char* digest, unsigned char* key, int key_sz, unsigned char* in,
                   unsigned char* in2, unsigned char* out) {
  PageInHand& hand = kept.in_hand;
  hand.page = nullptr;
  const bool written = std::exchange(kept.enciphered, nullptr) == in;
  if (!mac_ready(kept, digest, kHmacSha512, key, key_sz)) return kError;
  if (kept.mac_key_number.age != decrypted_pages_age()) kept.mac_key_number = key_number(key, key_sz);
  if (written || kept.mac_key_number.number < 0)
    return mac_of(kept, in, kCodedBytes, in2, kPageNumberBytes, out);
  std::memcpy(hand.iv.data(), in + kKeptPageText, kKeptPageIv);
  std::memcpy(hand.stored_code.data(), in + kCodedBytes, kKeptPageCode);
  std::memcpy(&hand.version.page, in2, kPageNumberBytes);
  hand.version.code_key = kept.mac_key_number.number;
  hand.version.age = kept.mac_key_number.age;
  hand.found = find_decrypted_page(hand.version, hand.text.data(), &hand.cipher_key);
  if (hand.found) {
    std::memcpy(out, hand.stored_code.data(), kKeptPageCode);
  } else {
    const int made = mac_of(kept, in, kCodedBytes, in2, kPageNumberBytes, out);
    if (made != kOk) return made;
    std::memcpy(hand.code.data(), out, kKeptPageCode);
  }
  hand.page = in;
  return kOk;
}

int page_hmac(void* ctx, int algorithm, unsigned char* key, int key_sz, unsigned char* in, int in_sz,
              unsigned char* in2, int in2_sz, unsigned char* out) {
  if (in == nullptr) return kError;
  const char* digest = digest_of(algorithm);
  if (digest == nullptr || key == nullptr || key_sz <= 0 || key_sz > kHmacKeyMost || in_sz < 0 || in2_sz < 0)
    return g_library_hmac(ctx, algorithm, key, key_sz, in, in_sz, in2, in2_sz, out);
  ThreadCipher& kept = thread_cipher();
  if (algorithm == kHmacSha512 && in_sz == kCodedBytes && in2 != nullptr && in2_sz == kPageNumberBytes)
    return page_read_hmac(kept, digest, key, key_sz, in, in2, out);
  kept.in_hand.page = nullptr;
  kept.enciphered = nullptr;
  if (!mac_ready(kept, digest, algorithm, key, key_sz)) return kError;
  return mac_of(kept, in, in_sz, in2, in2_sz, out);
}

// The library's provider as this build lays it out (rule 3): its entries
// all set and no more, its name, cipher and sizes.
bool provider_is_known(void* const* provider) {
  std::array<void*, kEntries * 2> fresh{};
  g_calls.openssl_setup(fresh.data());
  for (int i = 0; i < kEntries * 2; ++i)
    if ((fresh[i] != nullptr) != (i < kEntries)) return false;
  for (int i = 0; i < kEntries; ++i)
    if (provider[i] != fresh[i]) return false;
  const auto name = [&](int entry) { return std::string_view(reinterpret_cast<NameFn>(provider[entry])(nullptr)); };
  const auto size = [&](int entry) { return reinterpret_cast<SizeFn>(provider[entry])(nullptr); };
  return name(kProviderName) == "openssl" && name(kCipherName) == "AES-256-CBC" && size(kKeySize) == kKeyBytes &&
         size(kIvSize) == 16 && size(kBlockSize) == 16 &&
         reinterpret_cast<HmacSizeFn>(provider[kHmacSize])(nullptr, kHmacSha512) == 64;
}

// Ours against the library's on random pages, four keys, each twice (the
// kept state's path too), every direction and algorithm (rule 3).
bool answers_as_the_library() {
  constexpr int kPage = 4096 - 80;
  std::array<unsigned char, kPage> page{};
  std::array<unsigned char, 16> iv{};
  std::array<unsigned char, 4> number{1, 0, 0, 0};
  std::array<unsigned char, kPage> ours{};
  std::array<unsigned char, kPage> theirs{};
  for (int round = 0; round < 4; ++round) {
    std::array<unsigned char, kKeyBytes> key{};
    if (RAND_bytes(key.data(), kKeyBytes) != 1 || RAND_bytes(page.data(), kPage) != 1 ||
        RAND_bytes(iv.data(), 16) != 1)
      return false;
    for (int pass = 0; pass < 2; ++pass) {
      for (int mode : {kEncrypt, kDecrypt}) {
        if (page_cipher(nullptr, mode, key.data(), kKeyBytes, iv.data(), page.data(), kPage, ours.data()) != kOk ||
            g_library_cipher(nullptr, mode, key.data(), kKeyBytes, iv.data(), page.data(), kPage, theirs.data()) !=
                kOk ||
            ours != theirs)
          return false;
      }
      for (int algorithm : {0, 1, kHmacSha512}) {
        std::array<unsigned char, 64> mine{};
        std::array<unsigned char, 64> library{};
        if (page_hmac(nullptr, algorithm, key.data(), kKeyBytes, page.data(), kPage, number.data(), 4,
                      mine.data()) != kOk ||
            g_library_hmac(nullptr, algorithm, key.data(), kKeyBytes, page.data(), kPage, number.data(), 4,
                           library.data()) != kOk ||
            mine != library)
          return false;
      }
    }
    OPENSSL_cleanse(key.data(), key.size());
  }
  return true;
}

// A keyed in-memory connection that is never closed (rule 4): the library
// sets its provider up at the first one. Gives whether it is open and keyed.
bool pin_provider() {
  sqlite3* pin = nullptr;
  if (sqlite3_open_v2(":memory:", &pin, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(pin);
    return false;
  }
  static const std::string_view kKey =
      "PRAGMA key = \"x'0000000000000000000000000000000000000000000000000000000000000000'\"";
  if (sqlite3_exec(pin, kKey.data(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_close(pin);
    return false;
  }
  g_pin = pin;
  return true;
}

// The table put in place over the pinned provider (rules 1 and 3).
bool replace_entries() {
  auto* const* library = static_cast<void* const*>(g_calls.get_provider());
  if (library == nullptr || !provider_is_known(library)) {
    g_why = "provider-layout";
    return false;
  }
  g_library_hmac = reinterpret_cast<HmacFn>(library[kHmacEntry]);
  g_library_cipher = reinterpret_cast<CipherFn>(library[kCipherEntry]);
  g_aes = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
  g_hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (g_aes == nullptr || g_hmac == nullptr || !answers_as_the_library()) {
    g_why = "self-test";
    return false;
  }
  auto** ours = static_cast<void**>(g_calls.library_malloc(sizeof(void*) * kEntries));
  if (ours == nullptr) {
    g_why = "out-of-memory";
    return false;
  }
  std::memcpy(ours, library, sizeof(void*) * kEntries);
  ours[kHmacEntry] = reinterpret_cast<void*>(&page_hmac);
  ours[kCipherEntry] = reinterpret_cast<void*>(&page_cipher);
  if (g_calls.register_provider(ours) != SQLITE_OK) {
    g_why = "registration";
    return false;
  }
  return true;
}

bool install_once(std::string_view cipher_version) {
  if (cipher_version != kCipherVersion) {
    g_why = "version";
    return false;
  }
  if (!look_up_calls()) return false;
  if (!pin_provider()) {
    g_why = "pin-connection";
    return false;
  }
  if (replace_entries()) return true;
  // The library's own provider stays: nothing to keep pinned.
  sqlite3_close(g_pin);
  g_pin = nullptr;
  return false;
}

}  // namespace

bool install_page_cipher(std::string_view cipher_version) {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [&] {
    installed = install_once(cipher_version);
    std::lock_guard lock(g_service_mutex);
    g_service = {.ours = installed, .version = std::string(cipher_version), .why = installed ? "" : g_why};
  });
  return installed;
}

PageCipherService page_cipher_service() {
  std::lock_guard lock(g_service_mutex);
  return g_service;
}

}  // namespace mirel
