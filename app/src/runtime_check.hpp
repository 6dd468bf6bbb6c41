#pragma once
// The start-up road of a machine without the web-view runtime: one Yes/No
// dialog, the download page on Yes, exit code 0; no key, no folder, no
// server. Behind an interface so that the road is tested with doubles.
#include <optional>
#include <string>

namespace mirel::shell {

inline constexpr const char* kRuntimeDialogCaption = "Quokla";
extern const char* const kRuntimeDialogText;
// The runtime's official download page.
inline constexpr const char* kRuntimeDownloadPage = "https://developer.microsoft.com/microsoft-edge/webview2/";

class RuntimeDesk {
 public:
  virtual ~RuntimeDesk() = default;
  virtual bool runtime_present() = 0;
  // Shows the dialog; true when Yes was pressed.
  virtual bool ask_yes_no(const std::string& caption, const std::string& text) = 0;
  // Opens the page with the desktop's default program; failures are ignored.
  virtual void open_page(const std::string& uri) = 0;
};

// None when the runtime is present (start-up goes on); otherwise the exit
// code, after the dialog (and the page on Yes).
std::optional<int> check_runtime(RuntimeDesk& desk);

}  // namespace mirel::shell
