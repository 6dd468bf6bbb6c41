#pragma once
// The pixel size and resolution of picture bytes, read the way the xlsx
// writer (libxlsxwriter 1.1.4) reads them when a picture is inserted: the
// writer shows a picture at width × 96 / dpi, so a sheet that wants a
// picture at a given size in pixels must know the dpi the writer will find.
// Pure: no files, no state.
#include <optional>
#include <string_view>

namespace mirel {

// The writer's resolution for a picture that states none.
inline constexpr double kDefaultPictureDpi = 96;

struct PictureHeader {
  double width = 0;   // pixels, > 0
  double height = 0;  // pixels, > 0
  double x_dpi = kDefaultPictureDpi;
  double y_dpi = kDefaultPictureDpi;
};

// The type is told by the leading bytes, as the writer tells it: "PNG" in
// bytes 1-3, FF D8 (JPEG), "BM" (BMP) or "GIF8".
// - PNG: the chunks after the signature up to IEND; IHDR gives the size,
//   pHYs with unit 1 (metre) gives pixels per metre × 0.0254 as dpi.
// - JPEG: the segments up to the start of scan (FF DA); a start-of-frame
//   segment (C0-CF but C4, C8, CC) gives the size; a JFIF APP0 segment with
//   density unit 1 gives dpi as it stands, unit 2 (per cm) × 2.54.
// - GIF: the logical screen's width and height; BMP: the info header's.
// A resolution of 0 (or none stated) reads as 96. None for any other type,
// for bytes that end before the size is read, and for a width or height
// of 0: the bytes the writer refuses.
std::optional<PictureHeader> read_picture_header(std::string_view bytes);

}  // namespace mirel
