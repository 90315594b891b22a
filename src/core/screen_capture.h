// Capture of a rectangle of the local text screen and its redraw on both
// sides with colour changes only where they change.
#pragma once

#include <array>
#include <cstdint>

using ScreenImage = std::array<std::uint8_t, 4000>;

void CaptureScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, ScreenImage& image);
void ReplayScreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, const ScreenImage& image);
