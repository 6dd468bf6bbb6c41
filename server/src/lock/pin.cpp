/*
 * Keeps the installation's PIN as a salted digest and the set of live session tokens. Storing
 * draws a new salt, and checking takes the salt back out of the stored text, so both hash the same
 * joined string. Functions given a DbConn leave locking to the caller, while the token functions
 * lock tokens_mutex themselves.
 */
#include "base/same_secret.hpp"
#include "lock/pin.hpp"

#include <openssl/rand.h>

#include <array>

#include "store/kv.hpp"
#include "store/open.hpp"

namespace mirel {

namespace {
constexpr std::size_t kSaltBytes = 16;

std::string random_salt_hex() {
  std::array<unsigned char, kSaltBytes> bytes{};
  // Any result but 1 means the bytes were not filled with randomness, so no salt may be made from
  // them.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) fatal("no random source for the PIN salt");
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return out;
}

// Hashes "<salt>:<pin>" and wipes the joined text afterwards, so the PIN does
// not linger in freed memory.
std::string salted_digest(std::string_view salt_hex, std::string_view pin) {
  std::string joined;
  // The full length is reserved so that no append moves the text and leaves a copy of the PIN in a
  // buffer the wipe below cannot reach.
  joined.reserve(salt_hex.size() + 1 + pin.size());
  joined.append(salt_hex).push_back(':');
  joined.append(pin);
  std::string digest = sha256_hex(joined);
  OPENSSL_cleanse(joined.data(), joined.size());
  return digest;
}
}  // namespace

std::string make_pin_hash(std::string_view salt_hex, std::string_view pin) {
  std::string out(salt_hex);
  out.push_back(':');
  out += salted_digest(salt_hex, pin);
  return out;
}

Result<bool> verify_pin(DbConn& conn, std::string_view pin) {
  auto stored = kv_get(conn, kPinHashKey);
  if (!stored) return fail(stored.error());
  if (!*stored) return true;
  std::string_view text = **stored;
  // The salt is hex and holds no colon, so the first one ends it. The salt is hashed as its stored
  // text, not as decoded bytes.
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  std::string expected = salted_digest(text.substr(0, colon), pin);
  std::string_view actual = text.substr(colon + 1);
  return same_secret(actual, expected);
}

Status store_pin_hash(DbConn& conn, std::string_view pin) {
  return kv_set(conn, kPinHashKey, make_pin_hash(random_salt_hex(), pin));
}

Status remove_pin_hash(DbConn& conn) { return kv_delete(conn, kPinHashKey); }

bool is_valid_pin_format(std::string_view pin) {
  if (pin.size() < 4 || pin.size() > 8) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string issue_session_token(AppState& state) {
  std::string token = random_hex_key();
  std::lock_guard lock(state.tokens_mutex);
  state.tokens.insert(token);
  return token;
}

void revoke_session_token(AppState& state, std::string_view token) {
  std::lock_guard lock(state.tokens_mutex);
  state.tokens.erase(std::string(token));
}

void revoke_all_session_tokens(AppState& state) {
  std::lock_guard lock(state.tokens_mutex);
  state.tokens.clear();
}

Json build_unlock_reply(std::string_view token, std::string_view shop_id, std::string_view owner_id) {
  Json reply = Json::object();
  reply["token"] = std::string(token);
  reply["shopId"] = std::string(shop_id);
  reply["userId"] = std::string(owner_id);
  reply["freshToken"] = "";
  reply["expiresIn"] = kSessionExpiresIn;
  return reply;
}

Result<UnlockState> read_unlock_state(DbConn& conn, std::string_view pin) {
  UnlockState state;
  auto verified = verify_pin(conn, pin);
  if (!verified) return fail(verified.error());
  // A mismatch is no error: the ids are still read, because unlock_handler answers a missing shop
  // before it looks at the match.
  state.pin_matches = *verified;
  auto shop = kv_get(conn, "shopId");
  if (!shop) return fail(shop.error());
  auto owner = kv_get(conn, "ownerId");
  if (!owner) return fail(owner.error());
  state.shopId = std::move(*shop);
  state.ownerId = std::move(*owner);
  return state;
}

Result<PinChange> change_stored_pin(DbConn& conn, std::string_view current, std::string_view next) {
  PinChange change;
  auto verified = verify_pin(conn, current);
  if (!verified) return fail(verified.error());
  change.current_matched = *verified;
  // On a mismatch nothing is written and `written` keeps its default, so callers test
  // current_matched first. With no PIN stored any `current` matches, which is how a first PIN gets
  // set.
  if (change.current_matched) change.written = next.empty() ? remove_pin_hash(conn) : store_pin_hash(conn, next);
  return change;
}

}  // namespace mirel
