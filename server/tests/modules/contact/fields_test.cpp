// The contact body checker and its phone rule, whose cases are subtle
// enough for a table of their own.
#include <gtest/gtest.h>

#include "modules/contact/fields.hpp"

using namespace mirel;

namespace {

TEST(ContactFields, PhoneTexts) {
  const std::pair<const char*, bool> cases[] = {
      {"", true},
      {"0999999999", true},             // a mobile run
      {"0281234567", true},             // only digits
      {"+84 (28) 1234.567", true},      // digits and the allowed marks
      {"093-123-4567", false},          // dashes
      {"Số 0912345678", true},          // text before a mobile run
      {"0912345678a", false},           // a letter right after the run
      {"09123456789", true},            // a longer digit text is digits only
      {"０９１２３４５６７８", false},  // other digits
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_phone_text(text), valid) << text;
}

TEST(ContactFields, RulesByKind) {
  const FieldRule rules[] = {
      {.name = "name", .kind = FieldKind::Text, .min_chars = 1, .max_chars = 6},
      {.name = "note", .kind = FieldKind::Text, .allow_empty = true},
      {.name = "flag", .kind = FieldKind::Bool},
      {.name = "n", .kind = FieldKind::Number, .allowed_values = {0, 1, -1}},
      {.name = "whole", .kind = FieldKind::Number, .whole_only = true},
      {.name = "list", .kind = FieldKind::TextList, .max_item_chars = 20},
      {.name = "id", .kind = FieldKind::Id},
  };
  struct Case {
    const char* body;
    bool passes;
  };
  const Case cases[] = {
      {R"({"name": "Nguyễn"})", true},  // six characters, more bytes
      {R"({"name": "Nguyễnn"})", false},
      {R"({"name": ""})", false},
      {R"({"note": ""})", true},
      {R"({"flag": "true"})", true},
      {R"({"flag": "True"})", false},
      {R"({"flag": 1})", false},
      {R"({"n": " -1 "})", true},
      {R"({"n": 2})", false},
      {R"({"n": ""})", false},
      {R"({"n": "1x"})", false},
      {R"({"whole": 12.0})", true},
      {R"({"whole": "12.5"})", false},
      {R"({"list": []})", true},
      {R"({"list": ["123456789012345678901"]})", false},
      {R"({"id": "0B3C9A2E-1111-4222-8333-444455556666"})", true},
      {R"({"id": "0b3c9a2e11111-4222-8333-444455556666"})", false},
      {R"([1, 2])", true},  // no rule is required: an empty object
  };
  for (const auto& c : cases) {
    Json body = Json::parse(c.body);
    EXPECT_EQ(validate_contact_request_fields(body, rules).has_value(), c.passes) << c.body;
  }
  Json body = Json::parse(R"({"zzz": 1, "note": "x", "name": "An"})");
  ASSERT_TRUE(validate_contact_request_fields(body, rules));
  EXPECT_EQ(body.dump(), R"({"note":"x","name":"An"})");  // unnamed keys dropped, order kept
}

}  // namespace
