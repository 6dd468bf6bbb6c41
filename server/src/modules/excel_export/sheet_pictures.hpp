#pragma once
// Pictures of the images folder placed in a sheet: the address of a stored
// picture turned into its file, read within a size limit, and inserted into
// a cell box scaled to fit and centred. No database; the caller holds the
// shared hold on the data files (share_data_files) while it reads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "modules/excel_export/picture_header.hpp"
#include "modules/excel_export/workbook.hpp"

namespace mirel {

// The largest picture file a sheet takes.
inline constexpr std::size_t kMaxSheetPictureBytes = 1'048'576;

struct SheetPicture {
  std::string bytes;
  PictureHeader header;
};

// The file name in a picture address: the text after the first "/media/"
// (up to a second one), cut before the first character that is not an
// ASCII letter, digit or "."; it must be 32 hexadecimal digits, ".", and
// "jpg", "png" or "gif" (a stored WEBP is never placed). None for anything
// else, also for a value that is no text. The name is safe to join to the
// images folder: no separator, no "..".
std::optional<std::string> media_picture_file_name(const Json& address);

// The picture at the address, from `images_dir`: none when the name is
// refused (media_picture_file_name), the file cannot be read, holds more
// than kMaxSheetPictureBytes, or holds bytes the writer refuses
// (read_picture_header). Never an error: the sheet is then written without
// the picture.
std::optional<SheetPicture> load_media_image(const std::filesystem::path& images_dir, const Json& address);

// A cell box in pixels and the largest size the picture may take in it.
struct PictureBox {
  double width = 0;
  double height = 0;
  double max_width = 0;
  double max_height = 0;
};

// Where a picture of that header goes in the box: shown at width × s and
// height × s with s = min(max_width / width, max_height / height); the
// writer's scale for both axes is min(x_dpi / 96 × s, y_dpi / 96 × s) (0,
// the writer's own 1, when that is not above 0 or a shown size is 0), since
// the writer shows a picture at 96 / dpi; the offsets centre it, each
// limited to 0..4294967295 and cut to whole pixels.
struct PicturePlacement {
  double scale = 0;
  std::uint32_t x_offset = 0;
  std::uint32_t y_offset = 0;
};
PicturePlacement place_picture_centered(const PictureHeader& header, const PictureBox& box);

// Inserts the picture at the cell (0-based) as place_picture_centered
// places it. The writer's error (a row past the last, a picture it
// refuses).
XlsxStatus insert_image_centered(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const SheetPicture& picture,
                                 const PictureBox& box);

}  // namespace mirel
