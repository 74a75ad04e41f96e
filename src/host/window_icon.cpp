/*
 * Draws the window icon by arithmetic during compilation and hands it out as a view of a static
 * array. For each pixel, the distance from its centre to a rounded square gives the alpha, and a
 * test against two rectangles picks the colour. Everything the drawing calls must therefore be
 * usable in constant evaluation, the absolute value and square root included.
 */
#include "host/window_icon.hpp"

#include <algorithm>

namespace tessary::host {

namespace {

constexpr double kSize = kWindowIconSize;
constexpr double kInset = 1.0;       // transparent margin around the square
constexpr double kRadius = 7.0;      // corner radius
constexpr double kSoftEdge = 1.5;    // width of the alpha fall-off

constexpr double constexpr_abs(double x) { return x < 0 ? -x : x; }

// Newton's iteration, started at the larger of x and 1 so that it begins no lower than the root
// and falls towards it.
constexpr double constexpr_sqrt(double x) {
  if (x <= 0) return 0;
  double guess = x > 1 ? x : 1;
  for (int i = 0; i < 32; ++i) guess = 0.5 * (guess + x / guess);
  return guess;
}

// Distance from a point to the rounded square's outline, negative inside.
constexpr double square_distance(double x, double y) {
  // Folding the point into one quadrant and clamping at zero leaves only the part beyond the
  // straight core, so edges and corners share one formula.
  const double half = kSize / 2 - kInset;
  const double dx = std::max(constexpr_abs(x - kSize / 2) - (half - kRadius), 0.0);
  const double dy = std::max(constexpr_abs(y - kSize / 2) - (half - kRadius), 0.0);
  return constexpr_sqrt(dx * dx + dy * dy) - kRadius;
}

constexpr bool in_mark(double x, double y) {
  const bool bar = x >= 8 && x < 24 && y >= 8 && y < 12.5;
  const bool stem = x >= 13.5 && x < 18.5 && y >= 8 && y < 25;
  return bar || stem;
}

constexpr std::uint8_t lerp(int from, int to, double t) { return static_cast<std::uint8_t>(from + (to - from) * t); }

constexpr std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> render_icon() {
  std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> pixels{};
  for (std::uint32_t row = 0; row < kWindowIconSize; ++row) {
    for (std::uint32_t column = 0; column < kWindowIconSize; ++column) {
      const double x = column + 0.5;
      const double y = row + 0.5;
      // The alpha ramp is centred on the outline. At x = 0.5, y = 16.5 the distance is 0.5, giving
      // coverage 0.17 and alpha 42; one pixel further in it is -0.5, giving 0.83 and 212.
      const double coverage = std::clamp(0.5 - square_distance(x, y) / kSoftEdge, 0.0, 1.0);
      const double t = y / kSize;
      auto* pixel = &pixels[(row * kWindowIconSize + column) * 4];
      if (in_mark(x, y)) {
        pixel[0] = lerp(124, 64, t);
        pixel[1] = lerp(92, 196, t);
        pixel[2] = 255;
      } else {
        pixel[0] = 21;
        pixel[1] = 24;
        pixel[2] = 33;
      }
      pixel[3] = static_cast<std::uint8_t>(255 * coverage);
    }
  }
  return pixels;
}

}  // namespace

constexpr std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> DEFAULT_WINDOW_ICON = render_icon();

// The image only points at the array, whose static lifetime keeps the view valid.
RgbaImage default_window_icon() { return {kWindowIconSize, kWindowIconSize, DEFAULT_WINDOW_ICON}; }

}  // namespace tessary::host
