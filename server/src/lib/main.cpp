// mirel-server: the local HTTP API over the shop's encrypted database.
//
//   mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE] [--backup-identity-file FILE]
//
// `--help` prints one line per option; an option the program does not know,
// or one without its value, is named on standard error with the usage line
// (exit status 2).
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_identity.hpp"
#include "http/app_key.hpp"
#include "lib/server.hpp"
#include "platform/credential_store.hpp"
#include "platform/file_io.hpp"
#include "platform/private_folder.hpp"
#include "store/open.hpp"

namespace {

struct Option {
  std::string_view name;
  std::string_view value;  // empty: the option takes none
  std::string_view help;
};

constexpr Option kOptions[] = {
    {"--data-dir", "DIR",
     "the folder of mirel.db (default $XDG_DATA_HOME/vn.mirel.offline, else ~/.local/share/vn.mirel.offline)"},
    {"--port", "N", "the port on 127.0.0.1, 0 to 65535 (default 5328; 0 takes any free port)"},
    {"--app-key-file", "FILE",
     "write this run's app key to FILE (mode 0600) once the port and the data folder are held"},
    {"--backup-identity-file", "FILE",
     "the backup key, an age identity (default $XDG_CONFIG_HOME/vn.mirel.offline/backup-identity.txt)"},
    {"--help", "", "print these lines and exit"},
};

// "usage: mirel-server [--data-dir DIR] ..." with a line feed: the options
// that take a value.
std::string usage_line() {
  std::string line = "usage: mirel-server";
  for (const Option& o : kOptions)
    if (!o.value.empty()) line += " [" + std::string(o.name) + " " + std::string(o.value) + "]";
  return line + "\n";
}

int print_help() {
  std::fputs(usage_line().c_str(), stdout);
  for (const Option& o : kOptions) {
    std::string left(o.name);
    if (!o.value.empty()) left += " " + std::string(o.value);
    std::printf("  %-27s %.*s\n", left.c_str(), static_cast<int>(o.help.size()), o.help.data());
  }
  return 0;
}

// A refused command line: what was wrong, the usage line, status 2.
int refuse(const std::string& what) {
  std::fprintf(stderr, "mirel-server: %s\n%s(mirel-server --help lists the options)\n", what.c_str(),
               usage_line().c_str());
  return 2;
}

struct Settings {
  std::filesystem::path data_dir;
  int port = mirel::kDefaultPort;
  std::string app_key_file;
  std::optional<std::filesystem::path> backup_identity_file;
  bool help = false;
};

// The port from its text: decimal digits only, 0 to 65535.
std::optional<int> parse_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port > 65535) return std::nullopt;
  return port;
}

// Reads the options into `out`; the refusal's text when they do not read.
std::optional<std::string> read_options(int argc, char** argv, Settings& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const Option* option = nullptr;
    for (const Option& o : kOptions)
      if (o.name == arg) option = &o;
    if (!option) return "unknown option '" + std::string(arg) + "'";
    if (arg == "--help") {
      out.help = true;
      continue;
    }
    if (i + 1 >= argc) return std::string(arg) + " needs a value (" + std::string(option->value) + ")";
    const std::string value = argv[++i];
    if (arg == "--data-dir") {
      out.data_dir = value;
    } else if (arg == "--port") {
      auto port = parse_port(value);
      if (!port) return "--port takes a whole number from 0 to 65535, not '" + value + "'";
      out.port = *port;
    } else if (arg == "--app-key-file") {
      out.app_key_file = value;
    } else {
      out.backup_identity_file = value;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (auto refused = read_options(argc, argv, settings)) return refuse(*refused);
  if (settings.help) return print_help();
  // The chosen key is read now: backups go on to it should its file go.
  if (settings.backup_identity_file)
    if (auto unread = mirel::set_backup_identity_file(*settings.backup_identity_file))
      std::fprintf(stderr, "Khóa sao lưu: %s\n", unread->c_str());
  const bool default_data_dir = settings.data_dir.empty();
  if (default_data_dir) {
    auto dir = mirel::platform::user_data_dir();
    if (!dir) {
      std::fprintf(stderr, "Không xác định được thư mục dữ liệu của người dùng\n");
      return 1;
    }
    settings.data_dir = *dir;
  }
  // The data folder holds the shop: made 0700, and the default one (ours)
  // kept so when it existed; a folder the user chose keeps its mode. One
  // that cannot be made serves the error mode, which names it.
  auto made = mirel::platform::make_private_folder(settings.data_dir);
  if (made && default_data_dir) made = mirel::platform::tighten_folder(settings.data_dir);
  const std::optional<std::string> unusable_folder = made ? std::nullopt : std::optional(made.error());

  std::string key = mirel::random_hex_key();
  // The key file is written only once this run holds the port and the data
  // folder: a start that fails leaves the key of the server that runs.
  mirel::HeldStep write_key_file;
  if (!settings.app_key_file.empty())
    write_key_file = [path = settings.app_key_file, key]() -> std::expected<void, std::string> {
      if (auto written = mirel::platform::replace_file(path, key); !written)
        return std::unexpected("Không ghi được khóa ứng dụng vào " + path + ": " + written.error().message());
      return {};
    };
  mirel::set_app_key(std::move(key));
  mirel::run_server(settings.data_dir / "mirel.db", settings.port, write_key_file, /*stop_on_signals=*/true,
                    unusable_folder);
  return 1;
}
