#pragma once
// The installation's backup key: an age X25519 identity in age-keygen's
// text form, kept in a private file outside the data folder (by default
// "backup-identity.txt" in the installation's configuration folder, beside
// the credential store). Backups are encrypted to its recipient and
// header-line backups are opened with it; a backup therefore restores on
// another computer only together with this file.
#include <expected>
#include <filesystem>
#include <string>

#include "backup/age_format.hpp"

namespace mirel {

// Chooses the file (the server's --backup-identity-file); process-wide.
void set_backup_identity_file(std::filesystem::path path);
// The chosen file, else the default; empty when no configuration folder is
// known.
std::filesystem::path backup_identity_file();

// Reads and parses the file at each use; a missing file is made first
// (file 0600, a new identity; each folder made for it 0700, and the default
// folder made 0700 also when it existed). The file is made whole or not at
// all under its name (platform::create_file_once; temporary files of a
// stopped creation are removed), and a file there is never replaced. No
// configuration folder gives "invalid backup v1 identity"; a file that does
// not parse (empty, cut short) gives that text followed by a Vietnamese one
// naming the file and what to do, and stays as it is; a file that cannot be
// made or read gives the system's text. The key is never logged.
std::expected<AgeIdentity, std::string> load_backup_identity();

// Whether a text of load_backup_identity says the key is missing or does
// not parse (a fault of the installation that stops the job).
bool is_invalid_identity_text(const std::string& text);

}  // namespace mirel
