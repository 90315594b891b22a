// How near a preview's pixels come to the picture's, both of one size:
// the colour error as CIEDE2000 (the CIE's difference of 2000, about 1 at a
// just noticeable difference) of each pixel pair, and the structure as SSIM
// (Wang, Bovik, Sheikh and Simoncelli, 2004) of the CIELAB lightness.
#pragma once

#include <vector>

#include "screen_model.h"

namespace bench {

struct Lab {
    double lightness = 0;  // CIELAB L*, 0 to 100 (D65 white)
    double a = 0;
    double b = 0;
};

Lab SrgbToLab(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
double Ciede2000(const Lab& first, const Lab& second);

// The median over all pixels of each pixel pair's CIEDE2000.
double MedianColourError(const RgbImage& shown, const RgbImage& source);
// The mean SSIM of L* over every 11x11 window that fits (a Gaussian window
// of sigma 1.5, C1 = (0.01 * 100)^2, C2 = (0.03 * 100)^2): 1 for the same
// structure, near 0 for none in common.
double LightnessSsim(const RgbImage& shown, const RgbImage& source);

// The picture as the best preview of these glyphs could show it with any
// colours at all: each glyph-sized cell (kGlyphWidth x kGlyphHeight) one
// colour, or two split across or down its middle, each part its mean in
// light, whichever leaves the least squared L* error. A shade shows a flat
// mix, which one free colour covers, so no 16-colour preview of blocks and
// shades draws finer: its SSIM is about the most any such preview can score.
RgbImage HalfBlockCeiling(const RgbImage& source);

double Median(std::vector<double> values);

}  // namespace bench
