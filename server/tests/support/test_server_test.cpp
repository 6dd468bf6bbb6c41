// In a sanitized build the server child runs under the same sanitizers as
// the test that starts it, and a report of theirs fails that test; a server
// that does not come up says why.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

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

// A server that does not come up fails its wait with the reason and its log,
// and a fixture's require_ready ends the test with the same text.
TEST(TestServerStart, AFailedStartGivesItsReasonAndLog) {
  TempDir dir;
  ServerOptions options;
  options.prepare_process = [] {
    std::fputs("the limits could not be set\n", stderr);
    std::fflush(stderr);
    return false;
  };
  TestServer server(dir.path, options);
  const testing::AssertionResult ready = server.wait_ready();
  ASSERT_FALSE(ready);
  EXPECT_NE(std::string(ready.message()).find("the server ended with status 126"), std::string::npos)
      << ready.message();
  EXPECT_NE(std::string(ready.message()).find("the limits could not be set"), std::string::npos) << ready.message();
  try {
    server.require_ready();
    ADD_FAILURE() << "require_ready returned";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), std::string(ready.message()));
  }
}

}  // namespace
}  // namespace mirel::test
