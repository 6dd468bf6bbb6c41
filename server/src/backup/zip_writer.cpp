#include "backup/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace mirel {

namespace {
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint32_t kUnixRegular0644 = 0x81A40000;
constexpr std::uint16_t kMadeByUnix = 3 << 8;
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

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
void put_at32(SecretBytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xff;
}

std::uint16_t version_needed(ZipWriter::Method m) { return m == ZipWriter::Method::Stored ? 10 : 20; }
std::uint16_t name_flags(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ? 0x0800
                                                                                                             : 0;
}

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
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return std::unexpected(std::string("zip: deflate could not start"));
  const std::size_t start = out.size();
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
    const bool last = in_at + in_n == data.size();
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    in_at += in_n - zs.avail_in;
    out_at = static_cast<std::size_t>(zs.next_out - (out.data() + start));
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && out_at == bound) break;
  }
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) {
    out.resize(start);
    return std::unexpected(std::string("zip: deflate failed"));
  }
  out.resize(start + out_at);
  return out_at;
}
}  // namespace

std::expected<void, std::string> ZipWriter::add(std::string_view name, Method method,
                                                std::span<const std::uint8_t> data) {
  if (data.size() >= kMax32) return std::unexpected(std::string("zip: entry too large without ZIP64: ") + std::string(name));
  if (name.size() > 0xFFFF) return std::unexpected(std::string("zip: entry name too long"));
  const std::uint64_t offset = out_.size();
  const std::uint32_t crc = crc_of(data);
  put32(out_, kLocalSig);
  put16(out_, version_needed(method));
  put16(out_, name_flags(name));
  put16(out_, static_cast<std::uint16_t>(method));
  put16(out_, 0);  // time 00:00:00
  put16(out_, kDosDate);
  put32(out_, crc);
  const std::size_t compressed_at = out_.size();
  put32(out_, 0);
  put32(out_, static_cast<std::uint32_t>(data.size()));
  put16(out_, static_cast<std::uint16_t>(name.size()));
  put16(out_, 0);
  out_.insert(out_.end(), name.begin(), name.end());
  std::uint64_t compressed = data.size();
  if (method == Method::Stored) {
    out_.insert(out_.end(), data.begin(), data.end());
  } else {
    auto n = deflate_into(out_, data);
    if (!n) return std::unexpected(n.error());
    compressed = *n;
    if (compressed >= kMax32) return std::unexpected(std::string("zip: compressed entry too large"));
  }
  put_at32(out_, compressed_at, static_cast<std::uint32_t>(compressed));
  entries_.push_back({std::string(name), method, crc, static_cast<std::uint32_t>(compressed),
                      static_cast<std::uint32_t>(data.size()), offset});
  return {};
}

std::expected<void, std::string> ZipWriter::finish() {
  const std::uint64_t cd_start = out_.size();
  for (const auto& e : entries_) {
    const bool far = e.offset >= kMax32;
    put32(out_, kCentralSig);
    put16(out_, kMadeByUnix | version_needed(e.method));
    put16(out_, version_needed(e.method));
    put16(out_, name_flags(e.name));
    put16(out_, static_cast<std::uint16_t>(e.method));
    put16(out_, 0);
    put16(out_, kDosDate);
    put32(out_, e.crc);
    put32(out_, e.compressed);
    put32(out_, e.size);
    put16(out_, static_cast<std::uint16_t>(e.name.size()));
    put16(out_, far ? 12 : 0);
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, kUnixRegular0644);
    put32(out_, far ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(e.offset));
    out_.insert(out_.end(), e.name.begin(), e.name.end());
    if (far) {
      put16(out_, 0x0001);
      put16(out_, 8);
      put64(out_, e.offset);
    }
  }
  const std::uint64_t cd_size = out_.size() - cd_start;
  const std::uint64_t count = entries_.size();
  const bool zip64 = count >= 0xFFFF || cd_start >= kMax32 || cd_size >= kMax32;
  if (zip64) {
    const std::uint64_t end64_at = out_.size();
    put32(out_, kZip64EndSig);
    put64(out_, 44);
    put16(out_, kMadeByUnix | 45);
    put16(out_, 45);
    put32(out_, 0);
    put32(out_, 0);
    put64(out_, count);
    put64(out_, count);
    put64(out_, cd_size);
    put64(out_, cd_start);
    put32(out_, kZip64LocatorSig);
    put32(out_, 0);
    put64(out_, end64_at);
    put32(out_, 1);
  }
  put32(out_, kEndSig);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(out_, zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(out_, zip64 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(cd_size));
  put32(out_, zip64 ? static_cast<std::uint32_t>(kMax32) : static_cast<std::uint32_t>(cd_start));
  put16(out_, 0);
  return {};
}

}  // namespace mirel
