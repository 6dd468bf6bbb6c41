#pragma once
// The shell's command line, what GTK leaves of it:
//   mirel-app [--data-dir DIR] [--port N] [--help]
// the two options the server's own start-up advice names (another port when
// 5328 is taken, another data folder when one is held by another server).
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirel::shell {

struct ShellOptions {
  std::optional<std::filesystem::path> data_dir;  // none: the default folder
  std::optional<int> port;                        // none: 5328
  bool help = false;
};

// The options in `args` (the program's name left out). Refuses an unknown
// option, one without its value, an empty folder and a port that is not a
// whole number from 0 to 65535: the text says which.
std::expected<ShellOptions, std::string> read_shell_options(std::span<const std::string_view> args);

// "usage: mirel-app [--data-dir DIR] [--port N]" and a line per option,
// each line ending in a line feed.
std::string shell_usage();

}  // namespace mirel::shell
