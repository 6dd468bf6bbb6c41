#pragma once
// The text of a bank-transfer payment QR code: an EMVCo merchant-presented
// payload with the national interbank data objects (application
// "A000000727", service "QRIBFTTA") and a CRC-16/CCITT-FALSE check value.
// Pure functions: no state, no database.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// One data object: two-digit id, two-digit length (characters, zero-padded)
// and the value; none when the value is longer than 99 characters, which
// the two-digit length field cannot carry.
std::optional<std::string> emv_data_object(std::string_view id, std::string_view value);

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial 0xFFFF, no reflection, no
// final exclusive-or) over the bytes.
std::uint16_t crc16_ccitt_false(std::string_view bytes);

// The transfer note as the code carries it: đ/Đ to d/D, marks and every
// other character outside ASCII dropped (after canonical decomposition),
// only letters, digits and spaces kept, space runs made one, trimmed, and
// cut to 25 characters.
std::string clean_transfer_note(std::string_view text);

// The payload for the body {acqId, accountNo, amount?, addInfo?}: "validate"
// when acqId or accountNo is no non-empty text, or when either is too long
// for its data object. An amount is present only as a JSON number that
// rounds (halves away from zero) to at least 1.
Result<std::string> build_vietqr_payload(const Json& body);

}  // namespace mirel
