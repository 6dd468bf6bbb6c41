/*
 * Tells the picture's type by its leading bytes and gathers its size and resolution from the
 * headers alone, without decoding a pixel. PNG chunks and JPEG segments are walked one after
 * another, while BMP and GIF keep their size at fixed offsets. Each multi-byte read follows a
 * `reaches` test, and what was gathered goes through picture_if_sized, which refuses an empty size
 * and fills in the default dpi.
 */
#include "modules/excel_export/picture_header.hpp"

#include <cstdint>

namespace mirel {

namespace {

// Unsigned integers at `at`; the caller has checked that the bytes reach.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Compares by subtraction because `at + length` could wrap around; testing `at` first keeps the
// difference from going below zero.
bool reaches(std::string_view bytes, std::size_t at, std::size_t length) {
  return at <= bytes.size() && length <= bytes.size() - at;
}

std::optional<PictureHeader> picture_if_sized(PictureHeader header) {
  if (header.width <= 0 || header.height <= 0) return std::nullopt;
  if (header.x_dpi == 0) header.x_dpi = kDefaultPictureDpi;
  if (header.y_dpi == 0) header.y_dpi = kDefaultPictureDpi;
  return header;
}

std::optional<PictureHeader> read_png(std::string_view bytes) {
  PictureHeader header;
  header.x_dpi = header.y_dpi = 0;
  // Starts behind the 8-byte signature. A chunk is length, type, data and CRC: an IHDR at 8 with
  // 13 data bytes has its data at 16 and the next chunk at 16 + 13 + 4 = 33.
  for (std::size_t at = 8; reaches(bytes, at, 8);) {
    const std::uint32_t length = big_endian(bytes, at, 4);
    const std::string_view type = bytes.substr(at + 4, 4);
    const std::size_t data = at + 8;
    if (type == "IEND") break;
    if (type == "IHDR" && reaches(bytes, data, 8)) {
      header.width = big_endian(bytes, data, 4);
      header.height = big_endian(bytes, data + 4, 4);
    } else if (type == "pHYs" && reaches(bytes, data, 9) && bytes[data + 8] == 1) {
      // 3780 pixels per metre gives 3780 × 0.0254 = 96.012 dpi.
      header.x_dpi = big_endian(bytes, data, 4) * 0.0254;
      header.y_dpi = big_endian(bytes, data + 4, 4) * 0.0254;
    }
    if (!reaches(bytes, data, std::size_t{length} + 4)) break;
    at = data + length + 4;  // the data and its CRC
  }
  return picture_if_sized(header);
}

bool is_start_of_frame(std::uint32_t marker) {
  return marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 && marker != 0xFFCC;
}

std::optional<PictureHeader> read_jpeg(std::string_view bytes) {
  PictureHeader header;
  header.x_dpi = header.y_dpi = 0;
  for (std::size_t at = 2; reaches(bytes, at, 4);) {
    const std::uint32_t marker = big_endian(bytes, at, 2);
    const std::uint32_t length = big_endian(bytes, at + 2, 2);
    // The length counts its own two bytes, so a value below 2 is malformed and ends the walk; a
    // size found earlier still stands.
    if (marker == 0xFFDA || length < 2) break;  // the start of scan: no header follows
    // Marker, length and one precision byte take 5 bytes; the height comes before the width.
    if (is_start_of_frame(marker) && reaches(bytes, at + 5, 4)) {
      header.height = big_endian(bytes, at + 5, 2);
      header.width = big_endian(bytes, at + 7, 2);
    } else if (marker == 0xFFE0 && reaches(bytes, at + 11, 5)) {
      const int unit = static_cast<unsigned char>(bytes[at + 11]);
      // Unit 0 states no resolution, so the product is 0 and later becomes 96. Unit 2 with density
      // 38 gives 96.52.
      const double per_inch = unit == 1 ? 1 : unit == 2 ? 2.54 : 0;
      header.x_dpi = big_endian(bytes, at + 12, 2) * per_inch;
      header.y_dpi = big_endian(bytes, at + 14, 2) * per_inch;
    }
    at += 2 + std::size_t{length};
  }
  return picture_if_sized(header);
}

}  // namespace

std::optional<PictureHeader> read_picture_header(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (bytes.substr(1, 3) == "PNG") return read_png(bytes);
  if (bytes.starts_with("\xFF\xD8")) return read_jpeg(bytes);
  if (bytes.starts_with("BM")) {
    if (!reaches(bytes, 18, 8)) return std::nullopt;
    return picture_if_sized({.width = static_cast<double>(little_endian(bytes, 18, 4)),
                             .height = static_cast<double>(little_endian(bytes, 22, 4))});
  }
  if (bytes.starts_with("GIF8")) {
    if (!reaches(bytes, 6, 4)) return std::nullopt;
    return picture_if_sized({.width = static_cast<double>(little_endian(bytes, 6, 2)),
                             .height = static_cast<double>(little_endian(bytes, 8, 2))});
  }
  return std::nullopt;
}

}  // namespace mirel
