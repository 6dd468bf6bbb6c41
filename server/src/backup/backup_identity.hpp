#pragma once
// The installation's backup key: an age X25519 identity in age-keygen's
// text form, kept in a private file outside the data folder (by default
// "backup-identity.txt" in the installation's configuration folder, beside
// the credential store). Backups are encrypted to its recipient and
// header-line backups are opened with it; a backup therefore restores on
// another computer only together with this file.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "backup/age_format.hpp"

namespace mirel {

// Chooses the file (the server's --backup-identity-file); process-wide.
// A chosen file is the user's: the server never makes one there, so a key
// is never made in a folder the user may delete. The file is read at once,
// and the public half of its key (never the secret) is remembered for this
// run (see backup_recipient). Gives what to log when no key can be read
// there now (the text of load_backup_identity), else nothing.
[[nodiscard]] std::optional<std::string> set_backup_identity_file(std::filesystem::path path);
// The chosen file, else the default; empty when no configuration folder is
// known.
std::filesystem::path backup_identity_file();

// Reads and parses the file at each use. A missing default file is made
// first (file 0600, a new identity; each folder made for it 0700, and the
// default folder made 0700 also when it existed); the file is made whole or
// not at all under its name (platform::create_file_once; temporary files of
// a stopped creation are removed), and a file there is never replaced. A
// missing chosen file is not made: "invalid backup v1 identity" followed by
// a Vietnamese text naming the file and the ways out. No configuration
// folder gives "invalid backup v1 identity"; a file that does not parse
// (empty, cut short) gives that text followed by a Vietnamese one naming the
// file and what to do, and stays as it is; a file that cannot be made or
// read gives the system's text. The key is never logged.
std::expected<AgeIdentity, std::string> load_backup_identity();

// The recipient a backup is encrypted to: that of load_backup_identity,
// and its errors, but for one case: a chosen file gone since its key was
// read in this run gives the key read then, and a line on standard error
// names the file and where the key must be put back. So a backup made after
// the user removed that file still opens with the key the user carried.
std::expected<std::array<std::uint8_t, 32>, std::string> backup_recipient();

// Whether a text of load_backup_identity says the key is missing or does
// not parse (a fault of the installation that stops the job).
bool is_invalid_identity_text(const std::string& text);

}  // namespace mirel
