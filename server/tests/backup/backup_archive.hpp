#pragma once
// The inside of our backup files, for tests that open one, change its parts
// and seal it again: the header line, then age to the backup key's
// recipient over a zip archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/age_format.hpp"
#include "backup/secret_bytes.hpp"
#include "backup/zip_writer.hpp"
#include "backup_tools.hpp"
#include "text/zip_archive.hpp"

namespace mirel::test {

inline const std::string kBackupHeaderLine = "MIREL-BACKUP/1\n";

inline std::string text_of(const SecretBytes& b) { return std::string(b.begin(), b.end()); }

// `n` bytes that do not compress (an image's, say), so that their entry
// keeps its size in an archive.
inline std::string noise(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

struct ArchiveEntry {
  std::string name;
  std::string data;
  bool deflate = true;
};
inline std::string make_zip(const std::vector<ArchiveEntry>& entries) {
  SecretBytes out;
  ZipWriter zip(out);
  for (const auto& e : entries)
    EXPECT_TRUE(zip.add(e.name, e.deflate ? ZipWriter::Method::Deflated : ZipWriter::Method::Stored, bytes_of(e.data)));
  EXPECT_TRUE(zip.finish());
  return text_of(out);
}

// The archive inside one of our backups, opened with the backup key in
// `identity_file`.
inline std::string archive_of(const std::string& backup, const std::filesystem::path& identity_file) {
  auto identity = parse_age_identity(file_bytes(identity_file));
  EXPECT_TRUE(identity);
  SecretBytes out;
  EXPECT_TRUE(age_decrypt(bytes_of(backup).subspan(kBackupHeaderLine.size()), *identity, 1u << 30, out));
  return text_of(out);
}

// The bytes of the archive's entry `name` (empty when it has none).
inline std::string entry_of(const std::string& archive, const std::string& name) {
  auto zip = ZipArchive::open(archive, kZipInflateBudget, ZipArchive::EmptyBytes::NoEntries);
  for (std::uint64_t i = 0; zip && i < zip->count(); ++i) {
    auto e = zip->open_entry(i);
    if (!e || e->name != name) continue;
    std::string data;
    e->read([&](const char* chunk, std::size_t n) {
      data.append(chunk, n);
      return true;
    });
    return data;
  }
  return {};
}

// A backup file of `archive`, sealed to the recipient of the backup key in
// `identity_file`.
inline std::string sealed_backup(const std::string& archive, const std::filesystem::path& identity_file) {
  auto identity = parse_age_identity(file_bytes(identity_file));
  std::string out = kBackupHeaderLine;
  EXPECT_TRUE(age_encrypt(identity->public_key(), bytes_of(archive), [&](std::span<const std::uint8_t> b) {
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  }));
  return out;
}

}  // namespace mirel::test
