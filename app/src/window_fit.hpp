#pragma once
// Fitting the window into the work area of its monitor, as pure arithmetic
// over physical pixels; the GTK calls that read and apply it live in the
// shell's main file.
#include <cstdint>
#include <optional>

namespace mirel::shell {

struct PixelSize {
  std::uint32_t w = 0, h = 0;
  bool operator==(const PixelSize&) const = default;
};
struct PixelPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const PixelPoint&) const = default;
};
struct WorkArea {
  std::int32_t x = 0, y = 0;
  std::uint32_t w = 0, h = 0;
};

struct WindowGeometry {
  bool maximized = false;
  bool fullscreen = false;
  PixelSize inner;  // the client area
  PixelSize outer;  // with the frame
  PixelPoint position;  // of the outer frame
  double scale = 1.0;   // physical pixels per logical pixel
};

struct WindowFit {
  PixelSize minimum;                // the new minimum inner size
  std::optional<PixelSize> resize;  // the new inner size, only when it did not fit
  PixelPoint position;              // the outer position, set every time
  bool operator==(const WindowFit&) const = default;
};

// The work area of the window's own monitor, else of the primary one; none
// when neither is known. A maximized or full-screen window, or no work area,
// gives none: nothing is changed. Otherwise the client area shrinks to the
// room the frame leaves (at least 1 pixel), the window moves only as far as
// it must to lie inside (never past the left or top edge), and the minimum
// is 1024 x 640 times the scale, rounded, but never more than that room.
std::optional<WindowFit> fit_window_to_work_area(std::optional<WorkArea> current, std::optional<WorkArea> primary,
                                                 const WindowGeometry& window);

}  // namespace mirel::shell
