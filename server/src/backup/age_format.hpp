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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backup/secret_bytes.hpp"

namespace mirel {

// The text of an identity that does not parse.
inline constexpr std::string_view kInvalidBackupIdentity = "invalid backup v1 identity";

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

// Writes an age file for one X25519 recipient as its plaintext comes:
// start() writes the header, MAC and payload nonce; write() seals each full
// 64 KiB chunk once a byte beyond it is known (only the last chunk carries
// the last-chunk flag); finish() seals the last one. Holds one chunk of
// plaintext at a time, wiped when it goes. Each step refuses with a text
// when the sink refuses or the crypto library fails; the writer is then
// spent.
class AgeWriter {
  struct Cipher;

 public:
  static std::expected<AgeWriter, std::string> start(const std::array<std::uint8_t, 32>& recipient, AgeSink sink);
  AgeWriter(AgeWriter&&) noexcept;
  AgeWriter& operator=(AgeWriter&&) noexcept;
  ~AgeWriter();
  std::expected<void, std::string> write(std::span<const std::uint8_t> plaintext);
  std::expected<void, std::string> finish();

 private:
  AgeWriter(std::unique_ptr<Cipher> cipher, AgeSink sink);
  std::expected<void, std::string> seal(bool last);
  std::unique_ptr<Cipher> cipher_;
  AgeSink sink_;
  SecretBytes chunk_;
  std::vector<std::uint8_t> sealed_;
  std::uint64_t counter_ = 0;
};

// A whole age file for one X25519 recipient, written through AgeWriter.
std::expected<void, std::string> age_encrypt(const std::array<std::uint8_t, 32>& recipient,
                                             std::span<const std::uint8_t> plaintext, const AgeSink& sink);

// Why a file did not decrypt.
enum class AgeFailure {
  BadHeader,         // not an age v1 header
  NoIdentityOpened,  // no stanza opens with the identity, or the header MAC is wrong
  BadPayload,        // a chunk fails its tag, or the payload is cut short
  TooLarge,          // more plaintext than the limit
  NotWritten,        // the sink refused a chunk, or the source could not be read
};

// Gives the next bytes of a file into `into` and their count (0 at its
// end), or none when it cannot be read.
using AgeSource = std::function<std::optional<std::size_t>(std::span<std::uint8_t> into)>;

// What opens a file: an X25519 identity, or a passphrase (only a header
// whose one stanza is an scrypt stanza of work factor at most
// `max_work_factor` opens with it).
struct AgeOpener {
  const AgeIdentity* identity = nullptr;
  std::string_view passphrase;
  int max_work_factor = 0;
};

// Decrypts the age file `source` gives (from its first byte; a header of at
// most 64 KiB) into `sink`, one 64 KiB chunk at a time, each checked before
// the sink sees it; at most `limit` plaintext bytes are accepted. On a
// failure the sink may have had the chunks before the broken one.
std::expected<void, AgeFailure> age_decrypt_stream(const AgeSource& source, const AgeOpener& opener,
                                                   std::uint64_t limit, const AgeSink& sink);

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
