/*
 * Builds a zip archive in order, handing its bytes to a sink that cannot be rewound. Headers
 * collect in buf_ and leave through flush(), while entry data goes to the sink directly, so buf_
 * must be flushed before any data. offset_ counts the bytes handed over, which makes offset_ +
 * buf_.size() the current position in the archive. Each added entry is remembered in entries_,
 * from which finish() writes the directory, so finish() comes last and once. After a failed write
 * the sink may hold part of an entry, and the archive cannot be continued.
 */
#include "backup/zip_writer.hpp"

#include "backup/file_blocks.hpp"
#include "base/test_hook.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
// Packed as years since 1980 shifted by 9, month by 5, then the day: 0, 1, 1 gives 0x21.
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
// The Unix mode sits in the upper 16 bits: octal 100644 is 0x81A4.
constexpr std::uint32_t kUnixRegular0644 = 0x81A40000;
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;  // also the mark of a field whose value is in the ZIP64 field
constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kZip64Version = 45;

// A size or offset at or past it takes its ZIP64 field.
MIREL_TEST_SETTING(std::uint64_t, zip64_bound, kMax32);
// The bound itself counts as too large, because 0xFFFFFFFF in a 32-bit field is the mark and can't
// stand for a real value.
bool needs_zip64(std::uint64_t value) { return value >= zip64_bound.load(); }

// Zip numbers are little-endian: 0x0021 goes out as 21 00.
void put16(SecretBytes& out, std::uint16_t v) {
  out.push_back(v & 0xff);
  out.push_back(v >> 8);
}
void put32(SecretBytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back((v >> (8 * i)) & 0xff);
}
void put64(SecretBytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back((v >> (8 * i)) & 0xff);
}

std::uint16_t version_needed(ZipWriter::Method m, bool zip64 = false) {
  return zip64 ? kZip64Version : m == ZipWriter::Method::Stored ? 10 : 20;
}
// A 32-bit field: the value, or the mark that the ZIP64 field holds it.
std::uint32_t field32(std::uint64_t value, bool in_zip64) {
  return in_zip64 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(value);
}
// 0x0800 is the flag that declares the name UTF-8; a pure ASCII name reads the same without it.
std::uint16_t name_flags(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ? 0x0800
                                                                                                             : 0;
}

// zlib takes a 32-bit length, so the data goes in pieces of at most 1 GiB: 2.5 GiB takes three
// calls. Empty data gives 0.
std::uint32_t crc_of(std::span<const std::uint8_t> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  for (std::size_t at = 0; at < data.size();) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(data.size() - at, 1u << 30));
    crc = crc32(crc, data.data() + at, n);
    at += n;
  }
  return static_cast<std::uint32_t>(crc);
}

// Raw deflate of `data` appended to `out`; gives the compressed length.
std::expected<std::uint64_t, std::string> deflate_into(SecretBytes& out, std::span<const std::uint8_t> data) {
  // Negative window bits ask for raw deflate, without zlib's own header and checksum, as a zip
  // entry needs.
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected(std::string("zip: deflate could not start"));
  const std::size_t start = out.size();
  // Room for the worst case is reserved once, so the pointers into `out` stay valid through the
  // loop; the unused tail is cut off at the end.
  const std::size_t bound = deflateBound(&zs, static_cast<uLong>(data.size())) + 64;
  out.resize(start + bound);
  zs.next_out = out.data() + start;
  std::size_t in_at = 0, out_at = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    const auto in_n = static_cast<uInt>(std::min<std::size_t>(data.size() - in_at, 1u << 30));
    zs.next_in = const_cast<std::uint8_t*>(data.data() + in_at);
    zs.avail_in = in_n;
    zs.next_out = out.data() + start + out_at;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(bound - out_at, 1u << 30));
    // Z_FINISH may be given only with the final piece of input. For 1.5 GiB the first call offers
    // 1 GiB with Z_NO_FLUSH and a later one the rest with Z_FINISH.
    const bool last = in_at + in_n == data.size();
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    in_at += in_n - zs.avail_in;
    out_at = static_cast<std::size_t>(zs.next_out - (out.data() + start));
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    // Z_BUF_ERROR only means that this call made no progress; it is final once the reserved room
    // is used up.
    if (rc == Z_BUF_ERROR && out_at == bound) break;
  }
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    // Puts `out` back to the length it had on entry, so a failure leaves no partial data.
    out.resize(start);
    return std::unexpected(std::string("zip: deflate failed"));
  }
  out.resize(start + out_at);
  return out_at;
}

constexpr std::size_t kStoredBlock = 65535;  // the most one stored block holds
// One byte for the final bit and type, two for the length, two for its complement.
constexpr std::uint64_t kStoredBlockHeader = 5;

// A stored block's header: the final bit and type 00, padded to a byte, then
// the length and its complement.
void put_stored_block_header(SecretBytes& out, std::size_t n, bool last) {
  // A last block of 3 bytes has the header 01 03 00 fc ff.
  out.push_back(last ? 1 : 0);
  put16(out, static_cast<std::uint16_t>(n));
  put16(out, static_cast<std::uint16_t>(~n));
}

std::string io_text(const std::error_code& ec) { return "zip: " + ec.message(); }

// The checksum and length of what is left of a file.
struct FileSum {
  std::uint32_t crc;
  std::uint64_t size;
};
// The size is the sum of the bytes read, not what the file system reports, so it belongs to the
// same bytes as the checksum.
std::expected<FileSum, std::string> checksum(FileBlocks& file) {
  SecretBytes block(kStoredBlock);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t size = 0;
  for (;;) {
    auto got = file.read(block);
    if (!got) return std::unexpected(io_text(got.error()));
    if (*got == 0) return FileSum{static_cast<std::uint32_t>(crc), size};
    crc = crc32(crc, block.data(), static_cast<uInt>(*got));
    size += *got;
  }
}
}  // namespace

// The sink keeps a reference, so `out` must outlive the writer. Bytes are appended after whatever
// `out` holds.
ZipWriter::ZipWriter(SecretBytes& out)
    : sink_([&out](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
      }) {}

// Moves bytes from buf_ to offset_, so their sum, the archive position, stays the same. buf_ is
// cleared even when the sink refuses, so calling again does not resend the bytes.
std::expected<void, std::string> ZipWriter::flush() {
  if (buf_.empty()) return {};
  const bool taken = sink_(buf_);
  offset_ += buf_.size();
  buf_.clear();
  if (!taken) return std::unexpected(std::string("zip: write failed"));
  return {};
}

std::expected<void, std::string> ZipWriter::put_local_header(std::string_view name, Method method, std::uint32_t crc,
                                                             std::uint64_t compressed, std::uint64_t size) {
  // The length field has 16 bits. Refusing here comes before the entry is recorded or a byte is
  // made.
  if (name.size() > 0xFFFF) return std::unexpected(std::string("zip: entry name too long"));
  // The position is taken before the header is appended, so it points at the signature. If a first
  // entry "a" stores 10 bytes, its header takes 30 + 1 bytes and the next entry starts at 41.
  entries_.push_back({std::string(name), method, crc, compressed, size, offset_ + buf_.size()});
  // A large entry carries both sizes in the local ZIP64 field, as the
  // format asks of a local header that has the field.
  const bool large = needs_zip64(size) || needs_zip64(compressed);
  put32(buf_, kLocalSig);
  put16(buf_, version_needed(method, large));
  put16(buf_, name_flags(name));
  put16(buf_, static_cast<std::uint16_t>(method));
  put16(buf_, 0);  // time 00:00:00
  put16(buf_, kDosDate);
  put32(buf_, crc);
  put32(buf_, field32(compressed, large));
  put32(buf_, field32(size, large));
  put16(buf_, static_cast<std::uint16_t>(name.size()));
  // The extra field's length: 4 bytes of id and length, then two sizes of 8 bytes.
  put16(buf_, large ? 20 : 0);
  buf_.insert(buf_.end(), name.begin(), name.end());
  if (large) {
    put16(buf_, kZip64Field);
    put16(buf_, 16);
    // The uncompressed size comes first here, the reverse of the 32-bit fields above.
    put64(buf_, size);
    put64(buf_, compressed);
  }
  return {};
}

// Packs the data before writing anything, since the local header goes out first and must already
// hold the packed size. The checksum is over the unpacked data.
std::expected<void, std::string> ZipWriter::add(std::string_view name, Method method,
                                                std::span<const std::uint8_t> data) {
  std::uint64_t compressed = data.size();
  SecretBytes packed;
  if (method == Method::Deflated) {
    auto n = deflate_into(packed, data);
    if (!n) return std::unexpected(n.error());
    compressed = *n;
  }
  if (auto r = put_local_header(name, method, crc_of(data), compressed, data.size()); !r) return r;
  // The body bypasses buf_, so the header must reach the sink before it.
  if (auto r = flush(); !r) return r;
  const std::span<const std::uint8_t> body = method == Method::Stored ? data : std::span<const std::uint8_t>(packed);
  if (!sink_(body)) return std::unexpected(std::string("zip: write failed"));
  offset_ += body.size();
  return {};
}

std::expected<void, std::string> ZipWriter::add_file(std::string_view name, Method method, const fs::path& path) {
  auto first = FileBlocks::open(path);
  if (!first) return std::unexpected(io_text(first.error()));
  auto sum = checksum(*first);
  if (!sum) return std::unexpected(sum.error());
  const std::uint64_t size = sum->size;
  // Rounds up, with at least one block because even an empty deflate stream needs a final one.
  // 65,536 bytes take 2 blocks and pack to 65,546; an empty file packs to 5.
  const std::uint64_t blocks = std::max<std::uint64_t>(1, (size + kStoredBlock - 1) / kStoredBlock);
  const std::uint64_t compressed = method == Method::Stored ? size : size + kStoredBlockHeader * blocks;
  if (auto r = put_local_header(name, method, sum->crc, compressed, size); !r) return r;
  auto second = FileBlocks::open(path);
  if (!second) return std::unexpected(io_text(second.error()));
  const std::string changed = "zip: file changed while it was read: " + std::string(name);
  SecretBytes block(kStoredBlock + 1);  // one byte more shows a file that grew
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t done = 0;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kStoredBlock, size - done));
    // The last read asks for one byte too many: getting n + 1 bytes means the file grew, fewer
    // than n that it shrank. Both are refused before the block goes out.
    auto got = second->read(std::span(block).first(i + 1 == blocks ? n + 1 : n));
    if (!got) return std::unexpected(io_text(got.error()));
    if (*got != n) return std::unexpected(changed);
    crc = crc32(crc, block.data(), static_cast<uInt>(n));
    done += n;
    // `done` already includes this block, so the comparison holds exactly on the last one, also
    // for an empty file (0 == 0).
    if (method == Method::Deflated) put_stored_block_header(buf_, n, done == size);
    if (auto r = flush(); !r) return r;
    if (!sink_(std::span(block).first(n))) return std::unexpected(std::string("zip: write failed"));
    offset_ += n;
  }
  // Catches a change that kept the length. By now the sink has all the data, so the caller must
  // discard the archive on this error.
  if (static_cast<std::uint32_t>(crc) != sum->crc) return std::unexpected(changed);
  return {};
}

// The entry's central header; its ZIP64 field holds, in the format's order,
// the sizes of a large entry and the offset of a far one.
void ZipWriter::put_central_entry(const CentralEntry& e) {
  const bool large = needs_zip64(e.size) || needs_zip64(e.compressed);
  const bool far = needs_zip64(e.offset);
  // 0, 8, 16 or 24 bytes: only the values that are marked in the 32-bit fields may appear. The
  // field's 4-byte head is added where its length is written.
  const auto extra = static_cast<std::uint16_t>((large ? 16 : 0) + (far ? 8 : 0));
  put32(buf_, kCentralSig);
  // The low byte of kMadeByUnix is zero, so the version fits in by OR: 0x0300 with 20 gives
  // 0x0314.
  put16(buf_, kMadeByUnix | version_needed(e.method, large));
  put16(buf_, version_needed(e.method, large));
  put16(buf_, name_flags(e.name));
  put16(buf_, static_cast<std::uint16_t>(e.method));
  put16(buf_, 0);
  put16(buf_, kDosDate);
  put32(buf_, e.crc);
  put32(buf_, field32(e.compressed, large));
  put32(buf_, field32(e.size, large));
  put16(buf_, static_cast<std::uint16_t>(e.name.size()));
  put16(buf_, extra ? extra + 4 : 0);
  put16(buf_, 0);  // comment
  put16(buf_, 0);  // disk
  put16(buf_, 0);  // internal attributes
  put32(buf_, kUnixRegular0644);
  put32(buf_, field32(e.offset, far));
  buf_.insert(buf_.end(), e.name.begin(), e.name.end());
  if (!extra) return;
  put16(buf_, kZip64Field);
  put16(buf_, extra);
  if (large) {
    put64(buf_, e.size);
    put64(buf_, e.compressed);
  }
  if (far) put64(buf_, e.offset);
}

std::expected<void, std::string> ZipWriter::finish() {
  if (auto r = flush(); !r) return r;
  // With buf_ empty, offset_ is where the directory begins. For the single entry "a" of 10 stored
  // bytes that is 41; the directory takes 46 + 1 bytes and the end record 22, 110 in all.
  const std::uint64_t cd_start = offset_;
  for (const auto& e : entries_) put_central_entry(e);
  const std::uint64_t cd_size = offset_ + buf_.size() - cd_start;
  const std::uint64_t count = entries_.size();
  // 0xFFFF entries already need the ZIP64 record, as that count is the 16-bit mark. One value over
  // its limit marks the count, size and start together.
  const bool zip64 = count >= 0xFFFF || needs_zip64(cd_start) || needs_zip64(cd_size);
  if (zip64) {
    const std::uint64_t end64_at = offset_ + buf_.size();
    put32(buf_, kZip64EndSig);
    // The record's length after this field: 2 + 2 + 4 + 4 and four 8-byte values.
    put64(buf_, 44);
    put16(buf_, kMadeByUnix | kZip64Version);
    put16(buf_, kZip64Version);
    put32(buf_, 0);
    put32(buf_, 0);
    put64(buf_, count);
    put64(buf_, count);
    put64(buf_, cd_size);
    put64(buf_, cd_start);
    put32(buf_, kZip64LocatorSig);
    put32(buf_, 0);
    // The locator has a fixed length and sits right before the end record, so a reader going
    // backwards finds it and, through this offset, the ZIP64 record.
    put64(buf_, end64_at);
    put32(buf_, 1);
  }
  put32(buf_, kEndSig);
  put16(buf_, 0);
  put16(buf_, 0);
  put16(buf_, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(buf_, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(buf_, field32(cd_size, zip64));
  put32(buf_, field32(cd_start, zip64));
  put16(buf_, 0);
  return flush();
}

#ifdef MIREL_TEST_HOOKS
void set_zip64_bound_for_test(std::uint64_t bytes) { zip64_bound.store(bytes); }
#endif

}  // namespace mirel
