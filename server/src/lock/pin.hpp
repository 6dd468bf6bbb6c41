#pragma once
// The installation's PIN (stored salted and hashed in LocalKV "pinHash") and
// the session tokens that a correct PIN buys.
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// LocalKV key of the stored PIN.
inline constexpr std::string_view kPinHashKey = "pinHash";
// Lifetime the unlock reply announces: ten years of 365 days, in seconds.
inline constexpr std::int64_t kSessionExpiresIn = 315360000;

// The stored form of a PIN: 32 hex digits of salt, ":", then the lower-case
// hex SHA-256 of "<salt>:<pin>" (97 characters in all).
std::string make_pin_hash(std::string_view salt_hex, std::string_view pin);

// True when the PIN matches the stored hash, and always true while no PIN is
// stored. A stored value without a colon never matches. The caller holds the
// database lock.
Result<bool> verify_pin(DbConn& conn, std::string_view pin);
// Stores the PIN under a new random salt, replacing any earlier one.
Status store_pin_hash(DbConn& conn, std::string_view pin);
// Removes the PIN: afterwards every PIN is accepted.
Status remove_pin_hash(DbConn& conn);

// What an unlock reads under the database lock: whether the PIN matches,
// and the installation's shop and owner ids (none before set-up).
struct UnlockState {
  bool pin_matches = false;
  std::optional<std::string> shopId;
  std::optional<std::string> ownerId;
};
Result<UnlockState> read_unlock_state(DbConn& conn, std::string_view pin);

// A PIN change under the database lock: whether `current` matched, and, when
// it did, the outcome of storing `next` (an empty `next` removes the PIN).
// The caller records the match in the throttle before answering either.
struct PinChange {
  bool current_matched = false;
  Status written;
};
Result<PinChange> change_stored_pin(DbConn& conn, std::string_view current, std::string_view next);

// A PIN as the PIN rules accept it: 4 to 8 ASCII digits.
bool is_valid_pin_format(std::string_view pin);

// A new token (64 lower-case hex digits from 32 random bytes), added to the
// live set.
std::string issue_session_token(AppState& state);
// Removes one token from the live set (nothing happens when it is not there).
void revoke_session_token(AppState& state, std::string_view token);
// Ends every live session.
void revoke_all_session_tokens(AppState& state);

// {"token", "shopId", "userId", "freshToken": "", "expiresIn": 315360000}.
Json build_unlock_reply(std::string_view token, std::string_view shop_id, std::string_view owner_id);

}  // namespace mirel
