/*
 * Lets the backup tests hand files to programs outside the server and read back what they make of
 * them. Bytes go to disk with write_bytes, a shell command works on them through run_command, and
 * file_bytes fetches the result. Paths are put into the commands in single quotes, so none may
 * contain one.
 */
#pragma once
// Outside tools of the backup tests (Debian's age, age-keygen, sqlcipher and
// python3 with zipfile), found at run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace mirel::test {

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline bool have_tool(const char* path) { return std::filesystem::exists(path); }

// GTEST_SKIP returns from the function it stands in, so this belongs in the test's own body, ahead
// of the first use of age.
#define SKIP_WITHOUT_AGE()                                                                  \
  if (!have_tool("/usr/bin/age") || !have_tool("/usr/bin/age-keygen"))                      \
  GTEST_SKIP() << "Debian's age and age-keygen are not installed (/usr/bin/age, /usr/bin/age-keygen)"

// Runs a shell command; gives its exit status and standard output.
inline int run_command(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  // Reads to the end before pclose: a command with more output than the pipe holds would otherwise
  // block.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  const int status = ::pclose(p);
  if (out) *out = std::move(text);
  // A command ended by a signal has no exit status and gives -1, like one that could not be
  // started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string file_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Encrypts `in` to `out` with `age -p` and the passphrase, typed on a
// terminal as age asks for it.
inline int age_encrypt_with_passphrase(const std::filesystem::path& in, const std::filesystem::path& out,
                                       const std::string& passphrase) {
  // age reads a passphrase from the terminal, not from standard input, hence the pty. Output is
  // gathered in buf so that a prompt split over two reads is still counted, and each new prompt,
  // the confirmation too, gets one answer. The script exits with age's own status.
  const std::string script =
      "import os, pty, sys\n"
      "pid, fd = pty.fork()\n"
      "if pid == 0:\n"
      "    os.execvp('age', ['age', '-p', '-o', sys.argv[2], sys.argv[1]])\n"
      "buf, sent = b'', 0\n"
      "while True:\n"
      "    try:\n"
      "        data = os.read(fd, 1024)\n"
      "    except OSError:\n"
      "        break\n"
      "    if not data:\n"
      "        break\n"
      "    buf += data\n"
      "    if buf.count(b'assphrase') > sent:\n"
      "        sent += 1\n"
      "        os.write(fd, sys.argv[3].encode() + b'\\n')\n"
      "_, status = os.waitpid(pid, 0)\n"
      "sys.exit(os.waitstatus_to_exitcode(status))\n";
  const std::filesystem::path driver = out.string() + ".py";
  write_bytes(driver, script);
  return run_command("/usr/bin/python3 '" + driver.string() + "' '" + in.string() + "' '" + out.string() + "' '" +
                     passphrase + "' >/dev/null 2>&1");
}

}  // namespace mirel::test
