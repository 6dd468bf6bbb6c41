// The payment QR text: byte-for-byte payloads through HTTP, and the rules of
// the amount, the note and the lengths.
#include "vietqr/vietqr.hpp"

#include <gtest/gtest.h>

#include "shop_fixture.hpp"

namespace mirel::test {
namespace {

// Checks the payment QR text first through the HTTP route, where whole payloads and error bodies
// are compared, then by calling the builder, the note cleaner and the checksum directly. The
// payload is a chain of fields, each a two-digit tag, a two-digit length and a value, so a changed
// value also shifts lengths and the closing CRC.
TEST(VietQr, PayloadsThroughHttp) {
  ShopFixture shop;
  TJson plain = shop.post("/tool/bank/createQRData", {{"acqId", "123456"}, {"accountNo", "1234567890"}});
  EXPECT_EQ(plain.dump(),
            R"({"error":null,"result":{"code":"00","desc":"Gen VietQR successful!","data":{"qrCode":)"
            R"("00020101021138540010A00000072701240006123456011012345678900208QRIBFTTA53037045802VN6304EA5B",)"
            R"("qrDataURL":null}}})");
  TJson with_amount = shop.post(
      "/tool/bank/createQRData",
      {{"acqId", "123456"}, {"accountNo", "1234567890"}, {"amount", 50000}, {"addInfo", "Thanh toán đơn #12 cho Đức"}});
  // An amount turns the early "11" into "12" and adds 54 05 50000. The cleaned note has 25
  // characters, and its own four-character head makes the enclosing length 29.
  EXPECT_EQ(with_amount["result"]["data"]["qrCode"],
            "00020101021238540010A00000072701240006123456011012345678900208QRIBFTTA53037045405500005802VN62290825"
            "Thanh toan don 12 cho Duc6304B965");
  const TJson validate = {{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}};
  // A numeric acqId is refused, not converted to text.
  EXPECT_EQ(shop.post("/tool/bank/createQRData", {{"acqId", 123456}, {"accountNo", "1"}}), validate);
  EXPECT_EQ(shop.post("/tool/bank/createQRData", {{"acqId", ""}, {"accountNo", "1"}}), validate);
  // The fields are acceptable here, so the token alone causes the refusal.
  EXPECT_EQ(shop.server->post("/tool/bank/createQRData", {{"acqId", "1"}, {"accountNo", "1"}}, "bad-token"),
            TJson({{"error", "not auth"}}));
}

// The part of the payload between the merchant information and the CRC.
std::string middle(const Json& body) {
  auto payload = build_vietqr_payload(body);
  EXPECT_TRUE(payload);
  // EXPECT_TRUE does not stop the function, so this return keeps the failed result from being
  // dereferenced.
  if (!payload) return {};
  std::string text = *payload;
  std::size_t start = text.find("5303704");
  // The 8 trailing characters are the CRC field: "6304" and four hex digits.
  return text.substr(start, text.size() - 8 - start);
}

TEST(VietQr, AmountRules) {
  const Json base = {{"acqId", "970415"}, {"accountNo", "0001"}};
  struct Case {
    Json amount;
    std::string middle;
  };
  // Amounts are rounded to whole numbers first: 1.5 becomes 2, while 0.4 becomes 0 and is left out
  // like any amount not above zero. Numeric text is not read as an amount, and 1e30 is capped at
  // the largest signed 64-bit integer.
  const std::vector<Case> cases = {
      {1.5,
       "53037045401258"
       "02VN"},
      {0.4,
       "530370458"
       "02VN"},
      {0,
       "530370458"
       "02VN"},
      {-3,
       "530370458"
       "02VN"},
      {nullptr,
       "530370458"
       "02VN"},
      {"50000",
       "530370458"
       "02VN"},
      {1e30, "5303704541992233720368547758075802VN"},
  };
  for (const Case& k : cases) {
    Json body = base;
    body["amount"] = k.amount;
    EXPECT_EQ(middle(body), k.middle) << k.amount.dump();
    // Offset 10 follows "000201" and "0102"; offset 7 in the middle part follows "5303704", where
    // tag 54 appears only with an amount.
    EXPECT_EQ(build_vietqr_payload(body)->substr(10, 2), k.middle.substr(7, 2) == "54" ? "12" : "11")
        << k.amount.dump();
  }
}

TEST(VietQr, TransferNoteCleaning) {
  // Trimming comes before the cut to 25 characters, so a blank landing on the 25th place stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Thanh toán đơn #12 cho Đức", "Thanh toan don 12 cho Duc"},
      {"  nhiều    khoảng   trắng ", "nhieu khoang trang"},
      {"!!! ... ???", ""},
      {"\xCC\x81\xCC\x80", ""},  // combining marks alone
      {"abcdefghijklmnopqrstuvwx yz", "abcdefghijklmnopqrstuvwx "},
      {"Chuyển khoản tiền hàng tháng năm", "Chuyen khoan tien hang th"},
  };
  for (const auto& [note, cleaned] : cases) EXPECT_EQ(clean_transfer_note(note), cleaned) << note;
  Json body = {{"acqId", "1"}, {"accountNo", "2"}, {"addInfo", "?!"}};
  EXPECT_EQ(build_vietqr_payload(body)->find("6208"), std::string::npos);
  auto without_note = build_vietqr_payload({{"acqId", "1"}, {"accountNo", "2"}});
  // A note that is not text counts as absent, leaving the whole payload, CRC included, unchanged.
  body["addInfo"] = 5;
  EXPECT_EQ(*build_vietqr_payload(body), *without_note);
}

TEST(VietQr, ValuesTooLongForTheLengthFieldAreRefused) {
  // The beneficiary template holds both values with their heads (8
  // characters more); the merchant template around it 30 more, within 99.
  auto payload = [](std::size_t acq, std::size_t account) {
    return build_vietqr_payload({{"acqId", std::string(acq, '1')}, {"accountNo", std::string(account, '2')}});
  };
  EXPECT_TRUE(payload(6, 55));  // merchant template of exactly 99
  // One more digit makes the merchant template 100 long, which two length digits cannot hold.
  EXPECT_FALSE(payload(6, 56));
  EXPECT_FALSE(payload(100, 1));
  EXPECT_EQ(payload(6, 56).error().code(), "validate");
}

// 0x29B1 belongs to the variant starting from 0xFFFF; starting from zero would give 0x31C3.
TEST(VietQr, CrcOfTheStandardCheckString) { EXPECT_EQ(crc16_ccitt_false("123456789"), 0x29B1); }

}  // namespace
}  // namespace mirel::test
