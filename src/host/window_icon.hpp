#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tessary::host {

// An image as rows of 8-bit red, green, blue and alpha, from the top.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;
};

inline constexpr std::uint32_t kWindowIconSize = 32;

// The icon of every window: the product's mark, a light "T" on a dark rounded
// square with a soft transparent edge; 32 by 32 pixels, 4,096 bytes.
extern const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> DEFAULT_WINDOW_ICON;

RgbaImage default_window_icon();

}  // namespace tessary::host
