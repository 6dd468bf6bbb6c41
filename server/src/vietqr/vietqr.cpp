/*
 * Builds the payment text by nesting id-length-value objects: bank and account go into a
 * beneficiary object, which goes into the merchant object. Amount and note are optional and are
 * left out when they come to nothing. The checksum is computed last, over everything before its
 * own four digits. Each helper works only on its arguments, so calls share no state.
 */
#include "vietqr/vietqr.hpp"

#include <fmt/format.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cmath>

#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Decomposition splits an accented letter into its base letter and marks; the marks lie above 0x7F
// and fall out, so "ế" leaves "e". If normalization is unavailable, the precomposed letter is
// dropped whole.
std::string nfd_ascii(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  std::string out;
  for (int32_t i = 0; i < decomposed.length(); ++i) {
    char16_t c = decomposed.charAt(i);
    if (c <= 0x7F) out += static_cast<char>(c);
  }
  return out;
}

// The amount of the code: a JSON number rounded half away from zero,
// saturating at the 64-bit range (NaN 0); none below 1.
std::optional<std::int64_t> qr_amount(const Json& body) {
  auto it = body.find("amount");
  if (it == body.end() || !it->is_number()) return std::nullopt;
  // 0.5 rounds to 1 and is kept; 0.4 rounds to 0 and counts as no amount.
  const std::int64_t value = saturating_trunc_to_i64(std::round(it->get<double>()));
  if (value < 1) return std::nullopt;
  return value;
}

}  // namespace

// Id "00" with value "970415" gives "0006970415". The id is written as passed, so callers must
// supply two digits.
std::optional<std::string> emv_data_object(std::string_view id, std::string_view value) {
  std::size_t length = utf8_to_u32(value).size();
  if (length > 99) return std::nullopt;
  return fmt::format("{}{:02}{}", id, length, value);
}

std::uint16_t crc16_ccitt_false(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  // unsigned char keeps bytes from 0x80 up from sign-extending into the register. The text
  // "123456789" gives 0x29B1.
  for (unsigned char byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

std::string clean_transfer_note(std::string_view text) {
  std::string replaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rest = text.substr(i);
    // đ and Đ have no canonical decomposition, so without this step nfd_ascii would drop them.
    // Each is two bytes in UTF-8, and the extra increment skips the second.
    if (rest.starts_with("\xC4\x91")) {  // đ U+0111
      replaced += 'd';
      ++i;
    } else if (rest.starts_with("\xC4\x90")) {  // Đ U+0110
      replaced += 'D';
      ++i;
    } else {
      replaced += text[i];
    }
  }
  std::string kept;
  // Dropped characters leave no gap: "a-b" becomes "ab".
  for (char c : nfd_ascii(replaced))
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') kept += c;
  std::string joined;
  std::size_t pos = 0;
  while (pos < kept.size()) {
    std::size_t start = kept.find_first_not_of(' ', pos);
    if (start == std::string::npos) break;
    std::size_t end = kept.find(' ', start);
    if (!joined.empty()) joined += ' ';
    joined += kept.substr(start, end == std::string::npos ? std::string::npos : end - start);
    pos = end == std::string::npos ? kept.size() : end;
  }
  // The text is pure ASCII by now, so cutting by bytes cannot split a character.
  return joined.substr(0, 25);
}

Result<std::string> build_vietqr_payload(const Json& body) {
  if (!body.is_object() || !nonempty_text_member(body, "acqId") || !nonempty_text_member(body, "accountNo"))
    return fail_code("validate");
  auto acq = emv_data_object("00", body["acqId"].get_ref<const std::string&>());
  auto account = emv_data_object("01", body["accountNo"].get_ref<const std::string&>());
  if (!acq || !account) return fail_code("validate");
  auto beneficiary = emv_data_object("01", *acq + *account);
  if (!beneficiary) return fail_code("validate");
  // This is the tighter length limit: 14 fixed characters before and 12 after leave 73 for the
  // beneficiary object, so acqId and accountNo together may have at most 61 characters. A 6-digit
  // acqId and a 10-digit accountNo give a value of 54, starting "3854".
  auto merchant = emv_data_object("38", "0010A000000727" + *beneficiary + "0208QRIBFTTA");
  if (!merchant) return fail_code("validate");
  auto amount = qr_amount(body);
  std::string payload = "000201";
  payload += amount ? "010212" : "010211";
  payload += *merchant;
  payload += "5303704";
  // Dereferenced unchecked because a 64-bit amount has at most 19 digits; the note below, at most
  // 25 characters, fits its two objects as well.
  if (amount) payload += *emv_data_object("54", std::to_string(*amount));
  payload += "5802VN";
  auto note = body.find("addInfo");
  std::string purpose = note != body.end() && note->is_string() ? clean_transfer_note(note->get<std::string>()) : "";
  if (!purpose.empty()) payload += *emv_data_object("62", *emv_data_object("08", purpose));
  // The checksum's own id and length must be in place first, because the CRC covers them.
  payload += "6304";
  payload += fmt::format("{:04X}", crc16_ccitt_false(payload));
  return payload;
}

}  // namespace mirel
