/*
 * Takes a stored picture from its address to a centred image in a sheet cell. load_media_image
 * gets the file name from media_picture_file_name, reads the file up to a limit and parses its
 * header; insert_image_centered then has place_picture_centered compute scale and offsets from
 * that header and hands the bytes to the writer. Loading answers with an empty optional on
 * failure, while inserting returns the writer's error.
 */
#include "modules/excel_export/sheet_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "media/media_names.hpp"
#include "platform/file_io.hpp"

namespace mirel {

namespace {

constexpr std::string_view kMediaMarker = "/media/";

bool is_media_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
}

// A centring offset: limited to 0..4294967295 and cut to whole pixels.
std::uint32_t clamped_offset(double offset) {
  // Written as a negated test so that NaN also gives 0; converting NaN to an integer is undefined.
  if (!(offset > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(offset, 4294967295.0));
}

}  // namespace

std::optional<std::string> media_picture_file_name(const Json& address) {
  if (!address.is_string()) return std::nullopt;
  std::string_view text = address.get_ref<const std::string&>();
  const std::size_t marker = text.find(kMediaMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  std::string_view piece = text.substr(marker + kMediaMarker.size());
  // The name ends at the first other character, so a query or a further path part drops off:
  // "/media/ab.png?v=1" leaves "ab.png", which must still pass the name check below.
  const auto end = std::find_if_not(piece.begin(), piece.end(), is_media_name_char);
  std::string name(piece.begin(), end);
  if (!check_media_file_name(name) || name.ends_with(".webp")) return std::nullopt;
  return name;
}

std::optional<SheetPicture> load_media_image(const std::filesystem::path& images_dir, const Json& address) {
  auto name = media_picture_file_name(address);
  if (!name) return std::nullopt;
  SheetPicture picture;
  auto read = platform::read_file(images_dir / *name, [&](const char* data, std::size_t n) {
    // Keeps at most one byte more than the limit. That extra byte tells a file that is too large
    // from one of exactly the limit, and the subtraction cannot wrap because the size never
    // exceeds limit + 1.
    picture.bytes.append(data, std::min(n, kMaxSheetPictureBytes + 1 - picture.bytes.size()));
    return picture.bytes.size() <= kMaxSheetPictureBytes;
  });
  if (!read || picture.bytes.size() > kMaxSheetPictureBytes) return std::nullopt;
  auto header = read_picture_header(picture.bytes);
  if (!header) return std::nullopt;
  picture.header = *header;
  return picture;
}

PicturePlacement place_picture_centered(const PictureHeader& header, const PictureBox& box) {
  // A 400 × 200 picture with a largest size of 100 × 100 gives s = min(0.25, 0.5) = 0.25 and is
  // shown at 100 × 50. In a box of 120 × 100 the offsets become 10 and 25.
  const double s = std::min(box.max_width / header.width, box.max_height / header.height);
  const double shown_width = header.width * s;
  const double shown_height = header.height * s;
  PicturePlacement placement;
  if (shown_width != 0 && shown_height != 0) {
    // One scale serves both axes, so the smaller is taken when the resolutions differ.
    const double scale = std::min(header.x_dpi / kDefaultPictureDpi * s, header.y_dpi / kDefaultPictureDpi * s);
    if (scale > 0) placement.scale = scale;
  }
  placement.x_offset = clamped_offset((box.width - shown_width) / 2);
  placement.y_offset = clamped_offset((box.height - shown_height) / 2);
  return placement;
}

XlsxStatus insert_image_centered(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const SheetPicture& picture,
                                 const PictureBox& box) {
  const PicturePlacement placement = place_picture_centered(picture.header, box);
  // The writer's offsets are signed 32-bit, so values in the upper half of the unsigned range
  // would turn negative without this cap.
  constexpr std::uint32_t kMaxWriterOffset = std::numeric_limits<std::int32_t>::max();
  lxw_image_options options{};
  options.x_offset = static_cast<std::int32_t>(std::min(placement.x_offset, kMaxWriterOffset));
  options.y_offset = static_cast<std::int32_t>(std::min(placement.y_offset, kMaxWriterOffset));
  options.x_scale = placement.scale;
  options.y_scale = placement.scale;
  return xlsx_ok(worksheet_insert_image_buffer_opt(
      sheet, row, col, reinterpret_cast<const unsigned char*>(picture.bytes.data()), picture.bytes.size(), &options));
}

}  // namespace mirel
