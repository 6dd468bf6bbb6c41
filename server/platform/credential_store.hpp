#pragma once
// A per-user secret store: one private file per account under
// $XDG_CONFIG_HOME/<application id>/credentials/<service>/ (folder 0700,
// file 0600, written atomically). It stands in for the desktop system's
// credential manager and keeps its four operations and failure kinds.
#include <filesystem>
#include <optional>
#include <string>

namespace mirel::platform {

// The application identifier: names the per-user data and config folders.
inline constexpr const char* kAppIdentifier = "vn.mirel.offline";
// The service name under which database keys are kept (an installation setting).
inline constexpr const char* kCredentialService = "mirel-offline-db";

enum class SecretReadKind { Found, NoEntry, PlatformFailure, AccessRefused, OtherFailure };

struct SecretRead {
  SecretReadKind kind = SecretReadKind::NoEntry;
  std::string secret;  // when Found
  std::string error;   // the store's own text for failures
};

class CredentialEntry {
 public:
  // Creates the entry for (service, account). Fails (nullopt, error text set)
  // when the store's folder cannot be determined.
  static std::optional<CredentialEntry> create(const std::string& service, const std::string& account, std::string& error);

  SecretRead read_secret() const;
  // Writes the secret atomically; returns the error text on failure.
  std::optional<std::string> write_secret(const std::string& secret) const;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
};

// $XDG_CONFIG_HOME/<app id>, else ~/.config/<app id>.
std::optional<std::filesystem::path> user_config_dir();
// $XDG_DATA_HOME/<app id>, else ~/.local/share/<app id>.
std::optional<std::filesystem::path> user_data_dir();

// Gives mode 0700 to the folders of the per-user configuration that exist:
// the folder itself (which holds the default backup key), its
// "credentials" folder and every service folder in it, so that folders an
// older version made 0755 are closed at start. Never creates one. Gives
// the failures ("{folder}: {text}", joined by "; "); empty when all went
// well.
std::string tighten_config_folders();

}  // namespace mirel::platform
