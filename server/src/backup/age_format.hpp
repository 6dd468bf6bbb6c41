#pragma once
// The age encryption format, version 1, over OpenSSL: files for one X25519
// recipient are written; files for an X25519 identity or for a passphrase
// (scrypt) are read. Other stanzas of a header (other recipients' kinds,
// "grease") are skipped. Every buffer that held a file key, a wrapping key
// or a secret key is wiped before it is released.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "backup/secret_bytes.hpp"

namespace mirel {

// The first line of every age file, and the part before its version label
// (the test that tells a raw age file from other uploads).
inline constexpr std::string_view kAgeFirstLine = "age-encryption.org/v1\n";
inline constexpr std::string_view kAgeFirstLinePrefix = "age-encryption.org/";

// An X25519 secret key; wiped when it goes.
class AgeIdentity {
 public:
  AgeIdentity() = default;
  AgeIdentity(const AgeIdentity&) = delete;
  AgeIdentity& operator=(const AgeIdentity&) = delete;
  AgeIdentity(AgeIdentity&& o) noexcept : secret_(o.secret_) { o.wipe(); }
  ~AgeIdentity() { wipe(); }
  std::array<std::uint8_t, 32>& secret() { return secret_; }
  const std::array<std::uint8_t, 32>& secret() const { return secret_; }
  // The recipient's public key (X25519 of the secret and the base point).
  std::array<std::uint8_t, 32> public_key() const;

 private:
  void wipe() { OPENSSL_cleanse(secret_.data(), secret_.size()); }
  std::array<std::uint8_t, 32> secret_{};
};

// An identity in age-keygen's text form: lines beginning with "#" and blank
// lines are ignored, the one remaining line (trimmed) is "AGE-SECRET-KEY-1"
// and its Bech32 data. Anything else is refused with "invalid backup v1
// identity".
std::expected<AgeIdentity, std::string> parse_age_identity(std::string_view text);
// A new identity in age-keygen's form: the creation time and public key as
// comments, then the secret key line.
std::string make_age_identity_file();
// "age1..." of a public key.
std::string age_recipient_text(const std::array<std::uint8_t, 32>& public_key);

// Receives the bytes of a file being written; false stops the writing.
using AgeSink = std::function<bool(std::span<const std::uint8_t>)>;

// Writes a whole age file for one X25519 recipient: header, MAC, payload
// nonce and the STREAM of 64 KiB chunks. Refuses with a text when the sink
// refuses or the crypto library fails.
std::expected<void, std::string> age_encrypt(const std::array<std::uint8_t, 32>& recipient,
                                             std::span<const std::uint8_t> plaintext, const AgeSink& sink);

// Why a file did not decrypt.
enum class AgeFailure {
  BadHeader,         // not an age v1 header
  NoIdentityOpened,  // no stanza opens with the identity, or the header MAC is wrong
  BadPayload,        // a chunk fails its tag, or the payload is cut short
  TooLarge,          // more plaintext than the limit
};

// Decrypts `file` (an age file from its first byte) with an X25519 identity
// into `out`; at most `limit` plaintext bytes are accepted.
std::expected<void, AgeFailure> age_decrypt(std::span<const std::uint8_t> file, const AgeIdentity& identity,
                                            std::size_t limit, SecretBytes& out);
// The same with a passphrase: only a header whose one stanza is an scrypt
// stanza of work factor at most `max_work_factor` opens.
std::expected<void, AgeFailure> age_decrypt_with_passphrase(std::span<const std::uint8_t> file,
                                                            std::string_view passphrase, int max_work_factor,
                                                            std::size_t limit, SecretBytes& out);

}  // namespace mirel
