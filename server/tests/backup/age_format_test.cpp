/*
 * Checks the age encryption and zip writing against the project's own readers and against outside
 * tools. Plain text goes through encrypt_to into memory and comes back through age_decrypt;
 * damaged copies of such a file must each fail with a set AgeFailure. Other tests cover the forms
 * an identity text may take, files exchanged with the installed age command, and zip fields as
 * Python reports them. The tests that need an outside program skip when it is absent.
 */
#include "backup/age_format.hpp"

#include <gtest/gtest.h>

#include "backup/zip_writer.hpp"
#include "backup_tools.hpp"
#include "test_server.hpp"
#include "text/zip_archive.hpp"

namespace mirel::test {
namespace {


std::string encrypt_to(const std::array<std::uint8_t, 32>& recipient, std::string_view plain) {
  std::string out;
  // The ciphertext arrives in pieces, so the callback appends each one, and its true tells the
  // encryptor that the piece was taken.
  auto r = age_encrypt(recipient, bytes_of(plain), [&](std::span<const std::uint8_t> b) {
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
    return true;
  });
  // An EXPECT, because gtest's ASSERT macros return without a value and can't stand in a function
  // that returns a string.
  EXPECT_TRUE(r) << r.error();
  return out;
}

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  // The i / 251 term keeps the bytes from repeating every 256, so chunks differ: byte 0 is 0,
  // while byte 65536 is 0 + 261, cut to 5. Swapped or repeated chunks would therefore show in a
  // comparison.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + i / 251);
  return s;
}

}  // namespace

TEST(AgeFormat, RoundTripsAtChunkEdges) {
  auto identity = parse_age_identity(make_age_identity_file());
  ASSERT_TRUE(identity);
  // Payload chunks hold 65536 bytes: 65536 fills one exactly, 65537 leaves one byte for a second,
  // and the last size, 196615, is three full chunks and 7 bytes. Zero must also give a valid file.
  for (std::size_t n : {0u, 1u, 65535u, 65536u, 65537u, 3u * 65536u + 7u}) {
    const std::string plain = pattern(n);
    const std::string file = encrypt_to(identity->public_key(), plain);
    SecretBytes out;
    ASSERT_TRUE(age_decrypt(bytes_of(file), *identity, 1 << 20, out)) << n;
    EXPECT_EQ(std::string(out.begin(), out.end()), plain) << n;
  }
}

TEST(AgeFormat, RefusesWhatDoesNotOpen) {
  auto identity = parse_age_identity(make_age_identity_file());
  auto other = parse_age_identity(make_age_identity_file());
  ASSERT_TRUE(identity && other);
  // 70000 bytes make two chunks, 65536 and 4464, so a file can lose its last chunk and still end
  // on a chunk's edge.
  const std::string file = encrypt_to(identity->public_key(), pattern(70000));
  // 49 is the newline, "--- ", the 43 characters of an unpadded 32-byte MAC, and the closing
  // newline: 1 + 4 + 43 + 1.
  const std::size_t payload_at = file.find("\n---") + 49;  // after "--- <mac>\n"
  std::string flipped = file;
  // Offset 100 lies past the 16-byte nonce, inside the first chunk's ciphertext.
  flipped[payload_at + 100] ^= 1;
  std::string flipped_mac = file;
  char& mac_char = flipped_mac[file.find("\n---") + 10];  // still base64: only the MAC differs
  mac_char = mac_char == 'A' ? 'B' : 'A';
  struct Case {
    std::string name;
    std::string file;
    std::size_t limit;
    AgeFailure want;
  };
  // The dropped-chunk case keeps the nonce, 65536 bytes and their 16-byte tag. That chunk is
  // intact but not marked as last, so only the end marking tells that the file is short. The limit
  // case allows one byte less than the 70000 there are.
  const Case cases[] = {
      {"not age", "hello", 1 << 20, AgeFailure::BadHeader},
      {"cut in the header", file.substr(0, 40), 1 << 20, AgeFailure::BadHeader},
      {"flipped payload", flipped, 1 << 20, AgeFailure::BadPayload},
      {"truncated payload", file.substr(0, file.size() - 10), 1 << 20, AgeFailure::BadPayload},
      {"last chunk dropped", file.substr(0, payload_at + 16 + 65536 + 16), 1 << 20, AgeFailure::BadPayload},
      {"header MAC", flipped_mac, 1 << 20, AgeFailure::NoIdentityOpened},
      {"over the limit", file, 69999, AgeFailure::TooLarge},
  };
  for (const auto& c : cases) {
    SecretBytes out;
    auto r = age_decrypt(bytes_of(c.file), *identity, c.limit, out);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.want) << c.name;
    // Holds also where the first chunk is intact and the fault comes later: no partial plain text
    // may be left for the caller.
    EXPECT_TRUE(out.empty()) << c.name;
  }
  SecretBytes out;
  auto r = age_decrypt(bytes_of(file), *other, 1 << 20, out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), AgeFailure::NoIdentityOpened);
}

TEST(AgeFormat, IdentityTexts) {
  const std::string made = make_age_identity_file();
  auto identity = parse_age_identity(made);
  ASSERT_TRUE(identity);
  EXPECT_NE(made.find("# public key: " + age_recipient_text(identity->public_key())), std::string::npos);
  // Runs to the end of the text, so it includes the final newline; doubling it below gives two
  // keys on two lines.
  const std::string key_line = made.substr(made.find("AGE-SECRET-KEY-1"));
  // The last text lowers only the "AGE" of the prefix, and Bech32 refuses mixed case.
  for (std::string bad : {std::string(), std::string("# only a comment\n"), key_line + key_line,
                          key_line.substr(0, 40), "age" + key_line.substr(3)}) {
    auto r = parse_age_identity(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), "invalid backup v1 identity");
  }
  // Blank lines, surrounding spaces and a CRLF ending are accepted; the substr takes off the key
  // line's own newline so that the spaces follow the key directly.
  EXPECT_TRUE(parse_age_identity("\n  " + key_line.substr(0, key_line.size() - 1) + "  \r\n"));
}

TEST(AgeFormat, InteropWithDebianAge) {
  SKIP_WITHOUT_AGE();
  TempDir dir;
  const auto keys = dir.path / "key.txt";
  ASSERT_EQ(run_command("/usr/bin/age-keygen -o '" + keys.string() + "' 2>/dev/null"), 0);
  std::string recipient;
  ASSERT_EQ(run_command("/usr/bin/age-keygen -y '" + keys.string() + "'", &recipient), 0);
  auto identity = parse_age_identity(file_bytes(keys));
  ASSERT_TRUE(identity);
  EXPECT_EQ(age_recipient_text(identity->public_key()) + "\n", recipient);

  // Ours, opened by age.
  const std::string plain = pattern(200000);
  write_bytes(dir.path / "ours.age", encrypt_to(identity->public_key(), plain));
  std::string opened;
  ASSERT_EQ(run_command("/usr/bin/age -d -i '" + keys.string() + "' '" + (dir.path / "ours.age").string() + "'", &opened),
            0);
  EXPECT_EQ(opened, plain);

  // age's, opened by us: to the recipient, and with a passphrase.
  write_bytes(dir.path / "plain", plain);
  // The recipient read from age-keygen ends in a newline, which would split the shell command here
  // if it were kept.
  ASSERT_EQ(run_command("/usr/bin/age -r " + recipient.substr(0, recipient.size() - 1) + " -o '" +
                        (dir.path / "theirs.age").string() + "' '" + (dir.path / "plain").string() + "'"),
            0);
  SecretBytes out;
  ASSERT_TRUE(age_decrypt(bytes_of(file_bytes(dir.path / "theirs.age")), *identity, 1 << 20, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), plain);

  ASSERT_EQ(age_encrypt_with_passphrase(dir.path / "plain", dir.path / "pass.age", "mật khẩu"), 0);
  const std::string pass_file = file_bytes(dir.path / "pass.age");
  // The 20 caps the scrypt work factor. The buffer still holds the previous plain text, so the
  // call must replace it, not append.
  ASSERT_TRUE(age_decrypt_with_passphrase(bytes_of(pass_file), "mật khẩu", 20, 1 << 20, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), plain);
  auto wrong = age_decrypt_with_passphrase(bytes_of(pass_file), "sai", 20, 1 << 20, out);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), AgeFailure::NoIdentityOpened);
  // The right passphrase again, but under a cap of 10: the refusal comes from the cost alone and
  // is reported like a wrong passphrase.
  auto too_costly = age_decrypt_with_passphrase(bytes_of(pass_file), "mật khẩu", 10, 1 << 20, out);
  ASSERT_FALSE(too_costly);
  EXPECT_EQ(too_costly.error(), AgeFailure::NoIdentityOpened);
  // A passphrase file has no X25519 stanza for the identity to try.
  auto not_x25519 = age_decrypt(bytes_of(pass_file), *identity, 1 << 20, out);
  ASSERT_FALSE(not_x25519);
  EXPECT_EQ(not_x25519.error(), AgeFailure::NoIdentityOpened);
}

TEST(ZipWriter, FieldsAsPythonReadsThem) {
  if (!have_tool("/usr/bin/python3")) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  TempDir dir;
  SecretBytes archive;
  ZipWriter zip(archive);
  const std::string big = pattern(100000);
  ASSERT_TRUE(zip.add("mirel.db", ZipWriter::Method::Deflated, bytes_of(big)));
  ASSERT_TRUE(zip.add("images/ảnh.png", ZipWriter::Method::Stored, bytes_of("PNG")));
  ASSERT_TRUE(zip.add("database-key", ZipWriter::Method::Deflated, bytes_of(std::string(64, 'a'))));
  // The central directory is written here, so the archive can be read only after this call.
  ASSERT_TRUE(zip.finish());
  write_bytes(dir.path / "a.zip", std::string(archive.begin(), archive.end()));
  const std::string script =
      "import zipfile,sys\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "print(z.comment==b'')\n"
      "for i in z.infolist():\n"
      "  print(i.filename,i.compress_type,i.date_time,hex(i.external_attr),i.create_system,i.create_version,"
      "i.extract_version,hex(i.flag_bits),i.file_size,len(i.extra),i.comment==b'')\n";
  write_bytes(dir.path / "check.py", script);
  std::string out;
  ASSERT_EQ(run_command("/usr/bin/python3 '" + (dir.path / "check.py").string() + "' '" +
                        (dir.path / "a.zip").string() + "'", &out),
            0);
  // External attributes 0x81a40000 carry Unix mode 0100644 in the upper 16 bits. Only the
  // non-ASCII name sets flag 0x800, for UTF-8, and the stored entry asks for version 10 where the
  // deflated ones ask for 20.
  EXPECT_EQ(out,
            "True\n"
            "mirel.db 8 (1980, 1, 1, 0, 0, 0) 0x81a40000 3 20 20 0x0 100000 0 True\n"
            "images/ảnh.png 0 (1980, 1, 1, 0, 0, 0) 0x81a40000 3 10 10 0x800 3 0 True\n"
            "database-key 8 (1980, 1, 1, 0, 0, 0) 0x81a40000 3 20 20 0x0 64 0 True\n");

  const std::string archive_text(archive.begin(), archive.end());
  auto reader = ZipArchive::open(archive_text, kZipInflateBudget, ZipArchive::EmptyBytes::NoEntries);
  ASSERT_TRUE(reader);
  ASSERT_EQ(reader->count(), 3u);
  auto entry = reader->open_entry(0);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "mirel.db");
  std::string read;
  EXPECT_EQ(entry->read([&](const char* data, std::size_t n) {
    read.append(data, n);
    return true;
  }), ZipReadEnd::Whole);
  EXPECT_EQ(read, big);
  // Indexes run from 0 to 2, so 3 is the first past the end.
  EXPECT_FALSE(reader->open_entry(3));
  EXPECT_FALSE(ZipArchive::open("PK not a zip"));
  // Zero bytes: no package for a workbook, a package of no entries for a restore.
  EXPECT_FALSE(ZipArchive::open(""));
  auto empty = ZipArchive::open("", kZipInflateBudget, ZipArchive::EmptyBytes::NoEntries);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count(), 0u);
}

}  // namespace mirel::test
