#pragma once
// The shell's fixed configuration: names, the one window and its sizes.
// Nothing of it is read from disk at run time.
#include <cstdint>

namespace mirel::shell {

struct WindowConfig {
  const char* label = "main";
  const char* title = "Quokla";
  const char* start_path = "/index.html";
  std::uint32_t width = 1366;  // logical pixels
  std::uint32_t height = 860;
  std::uint32_t min_width = 1024;
  std::uint32_t min_height = 640;
};

struct ShellConfig {
  const char* product_name = "Quokla";
  const char* version = "0.1.8";
  const char* package_name = "mirel-offline-app";
  // The scheme that serves the embedded web UI (registered secure and
  // CORS-enabled, so the page may call the local server).
  const char* asset_scheme = "mirel";
  WindowConfig window;
};

inline constexpr ShellConfig kShellConfig{};

}  // namespace mirel::shell
