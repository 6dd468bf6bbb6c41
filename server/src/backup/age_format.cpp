/*
 * Encrypts and decrypts age v1 files as streams, in chunks of 64 KiB. A random file key ties the
 * parts together: the header carries it wrapped for an X25519 key or a passphrase, and the
 * header's MAC key and the payload key are both derived from it. Writing runs start, then write as
 * often as needed, then finish. Reading parses the header, unwraps the file key, checks the MAC
 * and only then opens the payload; the in-memory functions feed their span through that same
 * stream path.
 */
#include "backup/age_format.hpp"

#include <chrono>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <optional>
#include <vector>

#include "backup/age_primitives.hpp"

namespace mirel {

namespace {
using age::Bytes;
using age::Key32;

// Plaintext bytes in a full chunk; sealed, it takes kTag more, 65552 in all. Writer and reader
// must agree on both.
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kTag = 16;
constexpr std::string_view kX25519Info = "age-encryption.org/v1/X25519";
constexpr std::string_view kScryptLabel = "age-encryption.org/v1/scrypt";
constexpr std::string_view kSecretHrp = "age-secret-key-";
const std::string kInvalidIdentity{kInvalidBackupIdentity};

using FileKey = std::array<std::uint8_t, 16>;

struct AgeStanza {
  std::vector<std::string> args;  // the type first
  std::vector<std::uint8_t> body;
};

// The offsets count from the start of the file, so they hold only for the buffer that was parsed,
// before anything is erased from it.
struct AgeHeader {
  std::vector<AgeStanza> stanzas;
  std::size_t mac_covered = 0;  // bytes up to and including "---"
  std::vector<std::uint8_t> mac;
  std::size_t payload_at = 0;
};

// Printable ASCII without the space. Refusing an empty text is also what rejects doubled or
// trailing spaces in a stanza line.
bool is_arg_text(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < 33 || c > 126) return false;
  return true;
}

// Keeps empty parts, so "a  b" gives "a", "" and "b", and gives at least one part even for an
// empty line.
std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto sp = line.find(' ', start);
    parts.push_back(line.substr(start, sp == std::string_view::npos ? std::string_view::npos : sp - start));
    if (sp == std::string_view::npos) return parts;
    start = sp + 1;
  }
}

// The header of an age v1 file; none when it does not follow the grammar.
std::optional<AgeHeader> parse_header(Bytes file) {
  std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
  if (!text.starts_with(kAgeFirstLine)) return std::nullopt;
  std::size_t at = kAgeFirstLine.size();
  // Moves `at` past the line it returns. Text without a closing newline counts as no line, so a
  // header cut short is refused.
  auto next_line = [&]() -> std::optional<std::string_view> {
    auto nl = text.find('\n', at);
    if (nl == std::string_view::npos) return std::nullopt;
    auto line = text.substr(at, nl - at);
    at = nl + 1;
    return line;
  };
  AgeHeader header;
  for (;;) {
    const std::size_t line_start = at;
    auto line = next_line();
    if (!line) return std::nullopt;
    if (line->starts_with("--- ")) {
      auto mac = age::base64_decode(line->substr(4));
      if (!mac || mac->size() != 32) return std::nullopt;
      // The MAC covers the three dashes but not the space and the MAC text after them, just as
      // AgeWriter::start computes it.
      header.mac_covered = line_start + 3;
      header.mac = std::move(*mac);
      header.payload_at = at;
      return header;
    }
    if (!line->starts_with("-> ")) return std::nullopt;
    AgeStanza stanza;
    for (auto part : split_spaces(line->substr(3))) {
      if (!is_arg_text(part)) return std::nullopt;
      stanza.args.emplace_back(part);
    }
    for (;;) {  // body lines: full lines of 64 characters, then a shorter one
      auto body_line = next_line();
      if (!body_line || body_line->size() > 64) return std::nullopt;
      auto bytes = age::base64_decode(*body_line);
      if (!bytes) return std::nullopt;
      stanza.body.insert(stanza.body.end(), bytes->begin(), bytes->end());
      if (body_line->size() < 64) break;
    }
    header.stanzas.push_back(std::move(stanza));
  }
}

std::string stanza_text(const std::vector<std::string>& args, Bytes body) {
  std::string out = "->";
  for (const auto& a : args) out += " " + a;
  out += "\n";
  const std::string b64 = age::base64_encode(body);
  // The `<=` matters when the text fills its last line: 64 characters give one full line and then
  // an empty one, which parse_header needs to see the end of the body. With 44 characters there is
  // one short line and no more.
  for (std::size_t i = 0; i <= b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out;
}

// Opens a wrapped file key with a wrapping key.
std::optional<FileKey> unwrap(const Key32& wrap_key, const std::vector<std::uint8_t>& body) {
  // A 16-byte file key plus its 16-byte tag. The check comes before open, as key has room for 16
  // bytes only.
  if (body.size() != 32) return std::nullopt;
  FileKey key{};
  age::ChaChaPoly aead(wrap_key);
  if (!aead.open({}, body, key.data())) return std::nullopt;
  return key;
}

// Gives none for a stanza of another type or for another recipient, so the caller can go on to the
// next one. The wrapping key comes from the shared secret, with the sender's share followed by our
// public key as salt; the order must match AgeWriter::start.
std::optional<FileKey> unwrap_x25519(const AgeStanza& s, const AgeIdentity& identity, const Key32& own_public) {
  if (s.args.size() != 2 || s.args[0] != "X25519") return std::nullopt;
  auto share = age::base64_decode(s.args[1]);
  if (!share || share->size() != 32) return std::nullopt;
  Key32 peer{};
  std::copy(share->begin(), share->end(), peer.begin());
  auto shared = age::x25519_shared(identity.secret(), peer);
  if (!shared) return std::nullopt;
  std::vector<std::uint8_t> salt(share->begin(), share->end());
  salt.insert(salt.end(), own_public.begin(), own_public.end());
  auto wrap_key = age::hkdf_sha256(*shared, salt, kX25519Info);
  OPENSSL_cleanse(shared->data(), shared->size());
  if (!wrap_key) return std::nullopt;
  auto key = unwrap(*wrap_key, s.body);
  OPENSSL_cleanse(wrap_key->data(), wrap_key->size());
  return key;
}

// Takes "1" to "99" without a leading zero: "18" passes, "07", "0" and "100" do not. This also
// means that std::stoi in unwrap_scrypt gets only digits and cannot overflow.
bool is_canonical_decimal(std::string_view s) {
  if (s.empty() || s.size() > 2 || s[0] == '0') return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<FileKey> unwrap_scrypt(const AgeHeader& h, std::string_view passphrase, int max_work_factor) {
  if (h.stanzas.size() != 1) return std::nullopt;  // scrypt stands alone
  const AgeStanza& s = h.stanzas[0];
  if (s.args.size() != 3 || s.args[0] != "scrypt" || !is_canonical_decimal(s.args[2])) return std::nullopt;
  auto salt = age::base64_decode(s.args[1]);
  if (!salt || salt->size() != 16) return std::nullopt;
  const int work_factor = std::stoi(s.args[2]);
  // Must come before the key is derived. In the age format the work factor is the base-2 logarithm
  // of scrypt's N, so each step up doubles the time and memory, and the number is read from a file
  // not yet authenticated.
  if (work_factor > max_work_factor) return std::nullopt;
  // The salt is the fixed label followed by the 16 bytes from the stanza, so the derived key
  // belongs to this use alone.
  std::vector<std::uint8_t> full_salt(kScryptLabel.begin(), kScryptLabel.end());
  full_salt.insert(full_salt.end(), salt->begin(), salt->end());
  auto wrap_key = age::scrypt_key(age::as_bytes(passphrase), full_salt, work_factor);
  if (!wrap_key) return std::nullopt;
  auto key = unwrap(*wrap_key, s.body);
  OPENSSL_cleanse(wrap_key->data(), wrap_key->size());
  return key;
}

// The MAC key comes from the file key, so a header changed after writing does not match even when
// one of its stanzas still unwraps. `file` must still begin with the header. The comparison takes
// 32 bytes, the size parse_header insists on, in a time that does not depend on where they differ.
bool mac_matches(Bytes file, const AgeHeader& h, const FileKey& file_key) {
  auto mac_key = age::hkdf_sha256(file_key, {}, "header");
  if (!mac_key) return false;
  auto mac = age::hmac_sha256(*mac_key, file.first(h.mac_covered));
  OPENSSL_cleanse(mac_key->data(), mac_key->size());
  return mac && CRYPTO_memcmp(mac->data(), h.mac.data(), 32) == 0;
}

// The counter stands big-endian in bytes 3 to 10 and the last-chunk flag in byte 11. Counter 258
// puts 1 in byte 9 and 2 in byte 10. Since the counter rises with each chunk, no nonce repeats
// under one payload key, and chunks put in another order fail to open.
std::array<std::uint8_t, 12> chunk_nonce(std::uint64_t counter, bool last) {
  std::array<std::uint8_t, 12> nonce{};
  for (int i = 0; i < 8; ++i) nonce[10 - i] = static_cast<std::uint8_t>(counter >> (8 * i));
  nonce[11] = last ? 1 : 0;
  return nonce;
}

// The most that is read in search of the header; one that does not end within it is refused as
// BadHeader.
constexpr std::size_t kMaxHeader = 64 * 1024;

// Reads from `source` until `pending` holds `want` bytes or the file ends;
// false when the source cannot be read.
bool fill_to(const AgeSource& source, std::vector<std::uint8_t>& pending, std::size_t want) {
  // Each round grows the buffer to the full size, lets the source fill the tail and cuts it back
  // to what came, so short reads are fine. A buffer that already holds enough is left alone, and
  // the end of the file leaves fewer than `want` bytes, which callers must check.
  while (pending.size() < want) {
    const std::size_t have = pending.size();
    pending.resize(want);
    auto n = source(std::span(pending).subspan(have));
    pending.resize(have + n.value_or(0));
    if (!n) return false;
    if (*n == 0) return true;
  }
  return true;
}

// The STREAM payload after the header (`pending` holds what was read past
// it): a 16-byte nonce, then sealed chunks of 64 KiB; the last (only it may
// be short, and empty only when alone) carries the last-chunk flag.
std::expected<void, AgeFailure> read_payload(const AgeSource& source, std::vector<std::uint8_t> pending,
                                             const FileKey& file_key, std::uint64_t limit, const AgeSink& sink) {
  if (!fill_to(source, pending, 16)) return std::unexpected(AgeFailure::NotWritten);
  if (pending.size() < 16) return std::unexpected(AgeFailure::BadPayload);
  auto key = age::hkdf_sha256(file_key, std::span(pending).first(16), "payload");
  if (!key) return std::unexpected(AgeFailure::BadPayload);
  age::ChaChaPoly aead(*key);
  OPENSSL_cleanse(key->data(), key->size());
  pending.erase(pending.begin(), pending.begin() + 16);
  SecretBytes plain(kChunk);
  std::uint64_t total = 0;
  for (std::uint64_t counter = 0;; ++counter) {
    // Asks for one byte more than a sealed chunk, because that byte alone tells whether another
    // chunk follows. With 65552 bytes left this is the last chunk; with 65553 it is not, and the
    // single byte left over then fails as too short for a tag.
    if (!fill_to(source, pending, kChunk + kTag + 1)) return std::unexpected(AgeFailure::NotWritten);
    const bool last = pending.size() <= kChunk + kTag;
    const std::size_t take = last ? pending.size() : kChunk + kTag;
    // An empty plaintext is a lone tag of 16 bytes at counter 0. An empty chunk after others is
    // refused, so a plaintext has one valid division into chunks.
    if (take < kTag || (last && take == kTag && counter > 0)) return std::unexpected(AgeFailure::BadPayload);
    const std::size_t n = take - kTag;
    // Checked before the chunk is opened, so the sink never gets more than `limit` bytes.
    if (total + n > limit) return std::unexpected(AgeFailure::TooLarge);
    // The flag is part of the nonce. When a file is cut at a chunk boundary, its new final chunk
    // was sealed with flag 0 but is opened with 1, and fails.
    if (!aead.open(chunk_nonce(counter, last), std::span(pending).first(take), plain.data()))
      return std::unexpected(AgeFailure::BadPayload);
    // A chunk reaches the sink only after its tag has matched. Earlier chunks are already out when
    // a later one fails, so what the sink received is complete only once this function returns
    // success.
    if (!sink(std::span(plain).first(n))) return std::unexpected(AgeFailure::NotWritten);
    total += n;
    if (last) return {};
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take));
  }
}

// The file key the opener unwraps from the header's stanzas.
std::optional<FileKey> open_file_key(const AgeHeader& h, const AgeOpener& opener) {
  if (!opener.identity) return unwrap_scrypt(h, opener.passphrase, opener.max_work_factor);
  const Key32 own_public = opener.identity->public_key();
  for (const auto& s : h.stanzas) {
    // args is never empty here, as split_spaces gives at least one part. Stanzas of unknown types
    // are passed over by unwrap_x25519.
    if (s.args[0] == "scrypt") return std::nullopt;  // must stand alone
    if (auto key = unwrap_x25519(s, *opener.identity, own_public)) return key;
  }
  return std::nullopt;
}

// Decrypts a file held in memory into `out` (cleared on a failure).
std::expected<void, AgeFailure> decrypt_in_memory(Bytes file, const AgeOpener& opener, std::size_t limit,
                                                  SecretBytes& out) {
  out.clear();
  // Hands out the front of the span and moves the span on. At the end it returns 0, which fill_to
  // reads as the end of the file.
  auto source = [&file](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
    const std::size_t n = std::min(into.size(), file.size());
    std::copy_n(file.begin(), n, into.begin());
    file = file.subspan(n);
    return n;
  };
  auto r = age_decrypt_stream(source, opener, limit, [&out](std::span<const std::uint8_t> plain) {
    out.insert(out.end(), plain.begin(), plain.end());
    return true;
  });
  // Drops the chunks that were opened before the failure, so a caller never sees part of a
  // plaintext.
  if (!r) out.clear();
  return r;
}

}  // namespace

std::array<std::uint8_t, 32> AgeIdentity::public_key() const { return age::x25519_public(secret_).value_or(Key32{}); }

// Skips blank lines and lines starting with '#', and trims spaces, tabs and the '\r' of a CRLF
// ending. Exactly one key line must remain: none or a second one gives the same error as a
// malformed key.
std::expected<AgeIdentity, std::string> parse_age_identity(std::string_view text) {
  std::optional<std::string_view> key_line;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (key_line) return std::unexpected(kInvalidIdentity);
    key_line = line;
  }
  if (!key_line) return std::unexpected(kInvalidIdentity);
  auto decoded = age::bech32_decode(*key_line);
  // The prefix is compared in lower case although make_age_identity_file writes the key in upper
  // case, so this relies on bech32_decode giving the prefix in lower case.
  if (!decoded || decoded->hrp != kSecretHrp || decoded->data.size() != 32) return std::unexpected(kInvalidIdentity);
  AgeIdentity identity;
  std::copy(decoded->data.begin(), decoded->data.end(), identity.secret().begin());
  return identity;
}

std::string age_recipient_text(const std::array<std::uint8_t, 32>& public_key) {
  return age::bech32_encode("age", public_key);
}

std::string make_age_identity_file() {
  AgeIdentity identity;
  age::random_fill(identity.secret());
  std::string secret = age::bech32_encode(kSecretHrp, identity.secret());
  // Bech32 allows all lower or all upper case but no mixture, so every letter is changed, the
  // prefix included. Digits and dashes stay.
  for (char& c : secret)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // Without the rounding, %S would also print fractions of a second.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::string out = fmt::format("# created: {:%Y-%m-%dT%H:%M:%SZ}\n", now);
  // Both lines above the key start with '#', so parse_age_identity reads the result back as it is.
  out += "# public key: " + age_recipient_text(identity.public_key()) + "\n" + secret + "\n";
  OPENSSL_cleanse(secret.data(), secret.size());
  return out;
}

// Lives behind a pointer that doubles as the writer's state: once cipher_ is null, after finish or
// a failure, write and finish refuse.
struct AgeWriter::Cipher {
  explicit Cipher(const Key32& key) : aead(key) {}
  age::ChaChaPoly aead;
};

// sealed_ has its full size from the start because seal writes through its raw pointer. chunk_
// never holds more than kChunk bytes, so the reserved room is not outgrown.
AgeWriter::AgeWriter(std::unique_ptr<Cipher> cipher, AgeSink sink)
    : cipher_(std::move(cipher)), sink_(std::move(sink)), sealed_(kChunk + kTag) {
  chunk_.reserve(kChunk);
}
// Defaulted here, where Cipher is a complete type, as unique_ptr needs that to destroy it.
AgeWriter::AgeWriter(AgeWriter&&) noexcept = default;
AgeWriter& AgeWriter::operator=(AgeWriter&&) noexcept = default;
AgeWriter::~AgeWriter() = default;

std::expected<AgeWriter, std::string> AgeWriter::start(const std::array<std::uint8_t, 32>& recipient, AgeSink sink) {
  FileKey file_key{};
  Key32 ephemeral{};
  std::array<std::uint8_t, 16> nonce{};
  if (!age::random_fill(file_key) || !age::random_fill(ephemeral) || !age::random_fill(nonce))
    return std::unexpected(std::string("random generator failed"));
  // The ephemeral public key goes into the header, and its secret is wiped once the shared secret
  // is made. The recipient gets the same shared secret from the public share and their own key.
  auto share = age::x25519_public(ephemeral);
  auto shared = age::x25519_shared(ephemeral, recipient);
  OPENSSL_cleanse(ephemeral.data(), ephemeral.size());
  if (!share || !shared) return std::unexpected(std::string("invalid recipient"));
  std::vector<std::uint8_t> salt(share->begin(), share->end());
  salt.insert(salt.end(), recipient.begin(), recipient.end());
  auto wrap_key = age::hkdf_sha256(*shared, salt, kX25519Info);
  OPENSSL_cleanse(shared->data(), shared->size());
  auto payload_key = age::hkdf_sha256(file_key, nonce, "payload");
  auto mac_key = age::hkdf_sha256(file_key, {}, "header");
  std::array<std::uint8_t, 32> wrapped{};
  // The nonce argument must be the same as in unwrap. The wrapping key comes from a fresh
  // ephemeral key, so it seals this one file key and nothing else.
  bool ok = wrap_key && payload_key && mac_key && age::ChaChaPoly(*wrap_key).seal({}, file_key, wrapped.data());
  OPENSSL_cleanse(file_key.data(), file_key.size());
  if (wrap_key) OPENSSL_cleanse(wrap_key->data(), wrap_key->size());
  if (!ok) return std::unexpected(std::string("encryption failed"));

  std::string header(kAgeFirstLine);
  header += stanza_text({"X25519", age::base64_encode(*share)}, wrapped);
  // The MAC is taken over the text up to here, and the space is added only afterwards; this is the
  // range that parse_header records in mac_covered.
  header += "---";
  auto mac = age::hmac_sha256(*mac_key, age::as_bytes(header));
  OPENSSL_cleanse(mac_key->data(), mac_key->size());
  if (!mac) return std::unexpected(std::string("encryption failed"));
  header += " " + age::base64_encode(*mac) + "\n";
  // The header and the payload nonce go out before a writer exists, so a failed start may already
  // have given bytes to the sink. The sink is moved into the writer only after these calls.
  if (!sink(age::as_bytes(header)) || !sink(nonce)) return std::unexpected(std::string("write failed"));
  auto cipher = std::make_unique<Cipher>(*payload_key);
  OPENSSL_cleanse(payload_key->data(), payload_key->size());
  return AgeWriter(std::move(cipher), std::move(sink));
}

// Seals chunk_ whatever its size; callers see to it that only the last one is short. The counter
// moves on after the sink has taken the chunk. Any failure drops the cipher, so nothing can follow
// a gap in the output and no nonce is used again for other data.
std::expected<void, std::string> AgeWriter::seal(bool last) {
  const bool sealed = cipher_->aead.seal(chunk_nonce(counter_, last), chunk_, sealed_.data());
  if (!sealed || !sink_(std::span(sealed_).first(chunk_.size() + kTag))) {
    cipher_.reset();
    return std::unexpected(std::string(sealed ? "write failed" : "encryption failed"));
  }
  ++counter_;
  chunk_.clear();
  return {};
}

std::expected<void, std::string> AgeWriter::write(std::span<const std::uint8_t> plaintext) {
  if (!cipher_) return std::unexpected(std::string("encryption failed"));
  while (!plaintext.empty()) {
    // A full chunk waits until more bytes come, since only then is it known not to be the last. A
    // plaintext of 65536 bytes thus stays in chunk_ for finish to seal with the flag; sealing it
    // here would leave an empty last chunk, which read_payload refuses.
    if (chunk_.size() == kChunk)
      if (auto r = seal(false); !r) return r;
    const std::size_t n = std::min(kChunk - chunk_.size(), plaintext.size());
    chunk_.insert(chunk_.end(), plaintext.begin(), plaintext.begin() + static_cast<std::ptrdiff_t>(n));
    plaintext = plaintext.subspan(n);
  }
  return {};
}

// Must be called even when nothing was written: it then seals an empty chunk, 16 bytes of tag.
// Without it the output has no chunk with the last flag and does not decrypt.
std::expected<void, std::string> AgeWriter::finish() {
  if (!cipher_) return std::unexpected(std::string("encryption failed"));
  auto r = seal(true);
  cipher_.reset();
  return r;
}

std::expected<void, std::string> age_encrypt(const std::array<std::uint8_t, 32>& recipient,
                                             std::span<const std::uint8_t> plaintext, const AgeSink& sink) {
  auto writer = AgeWriter::start(recipient, sink);
  if (!writer) return std::unexpected(writer.error());
  if (auto r = writer->write(plaintext); !r) return r;
  return writer->finish();
}

std::expected<void, AgeFailure> age_decrypt_stream(const AgeSource& source, const AgeOpener& opener,
                                                   std::uint64_t limit, const AgeSink& sink) {
  // This first read usually runs past the header. The surplus is the start of the payload and is
  // handed on to read_payload, because the source cannot be read again.
  std::vector<std::uint8_t> head;
  if (!fill_to(source, head, kMaxHeader)) return std::unexpected(AgeFailure::NotWritten);
  auto header = parse_header(head);
  if (!header) return std::unexpected(AgeFailure::BadHeader);
  auto file_key = open_file_key(*header, opener);
  // A key that does not unwrap and a header whose MAC differs give the same failure. The check
  // needs `head` whole, so it stands before the erase below.
  if (!file_key || !mac_matches(head, *header, *file_key)) {
    if (file_key) OPENSSL_cleanse(file_key->data(), file_key->size());
    return std::unexpected(AgeFailure::NoIdentityOpened);
  }
  head.erase(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(header->payload_at));
  auto r = read_payload(source, std::move(head), *file_key, limit, sink);
  OPENSSL_cleanse(file_key->data(), file_key->size());
  return r;
}

std::expected<void, AgeFailure> age_decrypt(std::span<const std::uint8_t> file, const AgeIdentity& identity,
                                            std::size_t limit, SecretBytes& out) {
  // The work factor plays no part when an identity is given.
  return decrypt_in_memory(file, AgeOpener{.identity = &identity, .passphrase = {}, .max_work_factor = 0}, limit, out);
}

std::expected<void, AgeFailure> age_decrypt_with_passphrase(std::span<const std::uint8_t> file,
                                                            std::string_view passphrase, int max_work_factor,
                                                            std::size_t limit, SecretBytes& out) {
  // The null identity is what makes open_file_key take the passphrase.
  return decrypt_in_memory(file, AgeOpener{.identity = nullptr, .passphrase = passphrase, .max_work_factor = max_work_factor}, limit, out);
}

}  // namespace mirel
