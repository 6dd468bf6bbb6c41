#include "window_fit.hpp"

#include <algorithm>
#include <cmath>

#include "shell_config.hpp"

namespace mirel::shell {

namespace {
std::uint32_t minus_or_zero(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The logical minimum times the scale, rounded half away from zero, held in
// the range of a size.
std::uint32_t scaled_minimum(std::uint32_t logical, double scale) {
  double v = std::round(static_cast<double>(logical) * scale);
  if (!(v > 0)) return 0;
  if (v > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

// The lower edge, or the position when it lies inside, or the far limit
// (itself at least the lower edge).
std::int32_t clamp_edge(std::int64_t pos, std::int64_t start, std::int64_t span, std::int64_t outer) {
  std::int64_t limit = std::max(start + span - outer, start);
  return static_cast<std::int32_t>(pos < start ? start : std::min(pos, limit));
}
}  // namespace

std::optional<WindowFit> fit_window_to_work_area(std::optional<WorkArea> current, std::optional<WorkArea> primary,
                                                 const WindowGeometry& window) {
  std::optional<WorkArea> chosen = current ? current : primary;
  if (!chosen || window.maximized || window.fullscreen) return std::nullopt;
  const WorkArea& work = *chosen;
  const PixelSize frame{minus_or_zero(window.outer.w, window.inner.w), minus_or_zero(window.outer.h, window.inner.h)};
  const PixelSize avail{std::max<std::uint32_t>(minus_or_zero(work.w, frame.w), 1),
                        std::max<std::uint32_t>(minus_or_zero(work.h, frame.h), 1)};
  const PixelSize fitted{std::min(window.inner.w, avail.w), std::min(window.inner.h, avail.h)};
  WindowFit fit;
  fit.position = {clamp_edge(window.position.x, work.x, work.w, std::int64_t(frame.w) + fitted.w),
                  clamp_edge(window.position.y, work.y, work.h, std::int64_t(frame.h) + fitted.h)};
  fit.minimum = {std::min(scaled_minimum(kShellConfig.window.min_width, window.scale), avail.w),
                 std::min(scaled_minimum(kShellConfig.window.min_height, window.scale), avail.h)};
  if (window.inner.w > avail.w || window.inner.h > avail.h) fit.resize = fitted;
  return fit;
}

}  // namespace mirel::shell
