// In a sanitized build the server child runs under the same sanitizers as
// the test that starts it, and a report of theirs fails that test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "test_server.hpp"

namespace mirel::test {
namespace {

#if defined(MIREL_SANITIZED)
TEST(SanitizedServer, AReportOfItsSanitizersFailsTheTest) {
  TempDir dir;
  ServerOptions options;
  // A suppressions file the sanitizer cannot read stops the server at its
  // start as any report would, with the sanitizers' status.
  options.env = {{"ASAN_OPTIONS", "suppressions=/nonexistent/suppressions"}};
  EXPECT_NONFATAL_FAILURE(
      {
        TestServer server(dir.path, options);
        EXPECT_FALSE(server.wait_ready());
      },
      "the server stopped on a sanitizer's report");
}
#endif

}  // namespace
}  // namespace mirel::test
