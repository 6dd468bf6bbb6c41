/*
 * Reads the arguments left to right and stops at the first bad one; a repeated option keeps its
 * last value.
 */
#include "shell_options.hpp"

#include <charconv>

namespace mirel::shell {

std::expected<ShellOptions, std::string> read_shell_options(std::span<const std::string_view> args) {
  ShellOptions out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Reading goes on after --help, so a bad option later in the line is still refused.
    if (arg == "--help") {
      out.help = true;
      continue;
    }
    if (arg != "--data-dir" && arg != "--port") return std::unexpected("unknown option '" + std::string(arg) + "'");
    if (i + 1 >= args.size())
      return std::unexpected(std::string(arg) + " needs a value (" + (arg == "--port" ? "N" : "DIR") + ")");
    // The next argument is taken as the value whatever it looks like: "--data-dir --help" names a
    // folder "--help".
    const std::string_view value = args[++i];
    if (arg == "--data-dir") {
      if (value.empty()) return std::unexpected(std::string("--data-dir needs a folder"));
      out.data_dir = std::filesystem::path(value);
      continue;
    }
    unsigned port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    // The end check refuses "80a", which from_chars reads as 80; "-1" fails because port is
    // unsigned, and "70000" parses but exceeds the range.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || port > 65535)
      return std::unexpected("--port takes a whole number from 0 to 65535, not '" + std::string(value) + "'");
    out.port = static_cast<int>(port);
  }
  return out;
}

std::string shell_usage() {
  return "usage: mirel-app [--data-dir DIR] [--port N]\n"
         "  --data-dir DIR  the folder of mirel.db (default $XDG_DATA_HOME/vn.mirel.offline, else "
         "~/.local/share/vn.mirel.offline)\n"
         "  --port N        the server's port on 127.0.0.1, 0 to 65535 (default 5328; 0 takes any free port)\n"
         "  --help          print these lines and exit\n";
}

}  // namespace mirel::shell
