// The body and query readers (http/readers.hpp): their refusals and what
// they read.
#include <gtest/gtest.h>

#include "http/readers.hpp"
#include "made_request.hpp"

using namespace mirel;
using mirel::test::make_request;

TEST(Readers, JsonBodyRejections) {
  const std::vector<std::pair<std::string, std::string>> json_ct = {
      {"Content-Type", "application/json; charset=utf-8"}};
  {
    // The body is valid JSON, so the 415 can come only from the Content-Type.
    Request r = make_request("POST", "/x", R"({"a":1})", {{"Content-Type", "text/plain"}});
    auto v = read_json_body(r);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().status, 415);
    EXPECT_EQ(v.error().body, "Expected request with `Content-Type: application/json`");
  }
  {
    Request r = make_request("POST", "/x", "{nope", json_ct);
    auto v = read_json_body(r);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().status, 400);
    // `rfind(text, 0)` looks at position 0 only, a test of the prefix; what follows it is the
    // parse error's own detail and is left open.
    EXPECT_EQ(v.error().body.rfind("Failed to parse the request body as JSON: ", 0), 0u);
  }
  // A status of 0 marks a body that must be accepted; the others are the refusal's HTTP status.
  struct Case {
    std::string body;
    int status;
  };
  // A field that no row names is kept and stays readable after binding. A repeated "pin" is
  // refused although both values are valid strings, so neither one silently wins. A body that is
  // valid JSON but no object also gets 422, not the 400 of a parse failure.
  for (const auto& c : std::vector<Case>{{R"({"pin":"1234","extra":1})", 0},
                                         {R"({"extra":1})", 422},
                                         {R"({"pin":1234})", 422},
                                         {R"({"pin":"1","pin":"2"})", 422},
                                         {R"([1])", 422}}) {
    Request r = make_request("POST", "/x", c.body, json_ct);
    auto v = bind_json_body(r, {{"pin", FieldKind::Text, true}});
    if (c.status == 0) {
      ASSERT_TRUE(v) << c.body;
      EXPECT_EQ((*v)["extra"], 1);
    } else {
      ASSERT_FALSE(v) << c.body;
      EXPECT_EQ(v.error().status, 422) << c.body;
      EXPECT_EQ(v.error().body.rfind("Failed to deserialize the JSON body into the target type", 0), 0u);
    }
  }
}

// The 422 names the first row the body breaks, as the setup route's table reads it.
TEST(Readers, BindJsonBodyNamesTheBrokenRow) {
  const std::vector<std::pair<std::string, std::string>> json_ct = {{"Content-Type", "application/json"}};
  // An empty detail marks an accepted body; otherwise it is the exact text after the common
  // prefix.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"pin":"1"})", "missing field `shopName`"},
      {R"({"shopName":null,"pin":"1"})", "shopName: invalid type: null, expected a string"},
      {R"({"shopName":"S","pin":1})", "pin: invalid type, expected a string"},
      {R"({"shopName":"S","pin":"1","businessTypeIds":{}})", "businessTypeIds: invalid type, expected a sequence"},
      {R"({"shopName":"S","pin":"1","businessTypeIds":null})", ""},
      {R"({"shopName":"S","pin":"1"})", ""},
  };
  for (const auto& [body, detail] : cases) {
    Request r = make_request("POST", "/x", body, json_ct);
    // The first flag makes a field required, the second lets it be null. So businessTypeIds may be
    // left out or null, yet `{}` is refused as no list, while a null shopName is refused with a
    // wording of its own.
    auto v = bind_json_body(r, {{"shopName", FieldKind::Text, true},
                                {"pin", FieldKind::Text, true},
                                {"businessTypeIds", FieldKind::List, false, true}});
    if (detail.empty()) {
      EXPECT_TRUE(v) << body;
      continue;
    }
    ASSERT_FALSE(v) << body;
    EXPECT_EQ(v.error().body, "Failed to deserialize the JSON body into the target type: " + detail) << body;
  }
}

TEST(Readers, QueryAndMultipart) {
  Request q = make_request("GET", "/x");
  q.has_query = true;
  // One query for four rules: "%20" and "+" both decode to a space, a repeated name is allowed,
  // and a name without "=" reads as empty text.
  q.query = "a=1&b=x%20y+z&a=2&c";
  auto params = read_query(q);
  ASSERT_TRUE(params);
  EXPECT_EQ(*params->get("a"), "2");  // the later of a repeated name
  EXPECT_EQ(*params->get("b"), "x y z");
  EXPECT_EQ(*params->get("c"), "");
  // Both pairs named "a" are kept in `all`, although `get` gives only the later one.
  EXPECT_EQ(params->all.size(), 4u);
  // The escape decodes to the byte 0xFF, which UTF-8 never uses. The index in the message counts
  // within the decoded value, not the query string, where the escape starts at 2.
  q.query = "a=%ff";
  auto bad = read_query(q);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().status, 400);
  EXPECT_EQ(bad.error().body, "Failed to deserialize query string: invalid UTF-8 byte at index 0: 0xFF");

  // The line break before each delimiter belongs to the delimiter, so the first part's data is
  // "BYTES" with nothing after it.
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"excelFile\"; filename=\"a.xlsx\"\r\n"
      "Content-Type: application/octet-stream\r\n\r\nBYTES\r\n--XyZ\r\n"
      "Content-Disposition: form-data; name=\"note\"\r\n\r\nhi\r\n--XyZ--\r\n";
  Request m = make_request("POST", "/u", body, {{"Content-Type", "multipart/form-data; boundary=XyZ"}});
  auto form = read_multipart(m);
  ASSERT_TRUE(form);
  // Stops the test here if a part is missing, before the results of `find` are dereferenced.
  ASSERT_EQ(form->parts.size(), 2u);
  EXPECT_EQ(form->find("excelFile")->data, "BYTES");
  EXPECT_EQ(form->find("excelFile")->filename, "a.xlsx");
  EXPECT_EQ(form->find("note")->data, "hi");
  // The same body as above; only the boundary parameter is gone from the header.
  Request nb = make_request("POST", "/u", body, {{"Content-Type", "multipart/form-data"}});
  auto refused = read_multipart(nb);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().status, 400);
  EXPECT_EQ(refused.error().body, "Invalid `boundary` for `multipart/form-data` request");
}
