/*
 * Calls the link and error-reply helpers directly, with no server started, and compares their
 * results exactly.
 */
#include "backup/download_links.hpp"

#include <gtest/gtest.h>

namespace mirel::test {

TEST(DownloadLinks, AppKeyJoinsWithQuestionMarkOrAmpersand) {
  const std::string key(64, 'a');
  struct Case { std::string link; const std::string* key; std::string want; };
  // A null key must leave the link untouched; the third link already has "?v=1", so its key
  // follows "&", not a second "?".
  const Case cases[] = {
      {"http://h/local/files/x.zip", nullptr, "http://h/local/files/x.zip"},
      {"http://h/local/files/x.zip", &key, "http://h/local/files/x.zip?k=" + key},
      {"http://h/tool/files/a.xlsx?v=1", &key, "http://h/tool/files/a.xlsx?v=1&k=" + key},
  };
  for (const auto& c : cases) EXPECT_EQ(append_app_key(c.link, c.key), c.want);
}

TEST(DownloadLinks, HeaderErrorIsPlainText500) {
  const Response r = make_header_error_response();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.content_type, "text/plain; charset=utf-8");
  // Compared whole: even an added trailing newline fails.
  EXPECT_EQ(r.body, "failed to parse header value");
}

}  // namespace mirel::test
