#pragma once
// The pages' cipher and their authentication code, with OpenSSL's objects
// made once per thread instead of once per page. SQLCipher enciphers every
// page it writes and deciphers every page it reads through its crypto
// provider, a table of functions; its OpenSSL provider fetches the cipher
// and the HMAC afresh, makes and frees a context and sets the key up again
// for every page (a sale's commit writes hundreds, a screen reads thousands;
// docs/frame/store.md, "The pages' cipher"). The same algorithms with the
// same keys give the same bytes: the file is the one SQLCipher writes,
// readable by any build of it.
//
// THE TABLE
// 1. The library's own provider is kept whole but for two entries, the
//    cipher (AES-256-CBC, no padding) and the HMAC (SHA-1, SHA-256 or
//    SHA-512): ours give what the library's give for every input, and hand
//    any input they were not made for (another key size, another
//    algorithm) to the library's.
// 2. Each thread keeps one cipher context a direction and one HMAC context,
//    each with the key it was last set up with; a call with that key sets
//    only the page's IV (the cipher) or starts over from the keyed state
//    (the HMAC). The contexts and kept keys are wiped when the thread ends.
// 3. The table is put in place only on the build of the library it was
//    written for (the provider's name, its seventeen entries, its cipher and
//    sizes as that build gives them) and only when ours answer as the
//    library's do on test pages; otherwise the library's stays, unchanged.
//    The provider calls it needs are private to the library (no installed
//    header declares them): they are looked up in the loaded library at run
//    time, and one missing leaves the library's cipher too. Which one
//    serves, and why, is page_cipher_service's to say (a start-up line).
// 4. The library forgets a provider put in place once its last keyed
//    connection closes; a keyed in-memory connection, opened for it and
//    never closed, keeps ours for the process's life.
// 5. A page read (its code, then its cipher, on one thread) whose version is
//    kept deciphered (store/decrypted_pages.hpp) is not coded nor
//    deciphered again: the code given is the kept one, the text the kept
//    text. Otherwise both are computed, and the version is kept when the
//    computed code is the page's stored one. A page written is coded after
//    its cipher and never looked up.
#include <string>
#include <string_view>

namespace mirel {

// Puts the table in place once per process, before the first keyed open
// (open_encrypted calls it); `cipher_version` is the library's PRAGMA
// cipher_version. Gives whether ours is in place. Thread-safe.
bool install_page_cipher(std::string_view cipher_version);

// Which cipher serves the pages, for the start-up line: ours, or the
// library's and why (a word of the code: "version", the name of a
// provider call the library lacks, "provider-layout", "self-test", ...;
// "not-installed" before the first keyed open).
struct PageCipherService {
  bool ours = false;
  std::string version;  // the library's cipher_version, once installed
  std::string_view why;  // empty when ours
};
PageCipherService page_cipher_service();

}  // namespace mirel
