#pragma once
// A request answered from its head alone, its body never read: the check
// of the tests that send bodies the front door must leave on the connection.
#include <gtest/gtest.h>

#include <string>

#include "raw_connection.hpp"

namespace mirel::test {

// Sends `head` and the first bytes of its body: the answer, `status` (with
// `says` in its body when given), comes from the head alone. The server
// reads none of the body: sending it fails long before the declared length,
// because the connection closes after the answer.
inline void expect_answered_from_head(int port, const std::string& name, const std::string& head,
                                      const std::string& status, const std::string& says = {}) {
  const std::string chunk(1 << 20, 'x');
  RawConnection conn(port);
  ASSERT_TRUE(conn.send_all(head + "Host: x\r\n\r\n{\"pin\":\"1"));
  ASSERT_TRUE(conn.read_until("\r\n\r\n")) << name;
  EXPECT_TRUE(conn.received().starts_with("HTTP/1.1 " + status)) << name << ": " << conn.received();
  if (!says.empty()) {
    ASSERT_TRUE(conn.read_until(says)) << name << ": " << conn.received();
  }
  int sent_mib = 0;
  while (sent_mib < 256 && conn.send_all(chunk)) ++sent_mib;
  EXPECT_LT(sent_mib, 256) << name;
  EXPECT_TRUE(conn.read_to_end()) << name;
}

}  // namespace mirel::test
