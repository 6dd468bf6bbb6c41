#pragma once
// What the benchmarks that run the server program share: a free loopback
// port and the text of a file the program writes (its app key, its output).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mirel::bench {

// A loopback port free at the time of the call.
inline int free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The whole file; empty when it cannot be read.
inline std::string read_file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

#ifdef MIREL_SERVER_BIN
// Starts the server program on `port` with its data in root/data, its
// credentials under root/config, its output in root/stdout and root/stderr
// and its app key written to `key_file`; gives the child's id.
inline pid_t spawn_server_program(const std::filesystem::path& root, int port, const std::filesystem::path& key_file,
                                  const char* program = MIREL_SERVER_BIN) {
  std::fflush(stdout);  // the child must not print the parent's buffered lines
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::unsetenv("MIREL_LOG");
    std::freopen((root / "stdout").c_str(), "w", stdout);
    std::freopen((root / "stderr").c_str(), "w", stderr);
    const std::string data = (root / "data").string(), port_text = std::to_string(port);
    execl(program, program, "--data-dir", data.c_str(), "--port", port_text.c_str(),
          "--app-key-file", key_file.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return pid;
}
#endif

}  // namespace mirel::bench
