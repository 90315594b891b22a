// CIELAB, CIEDE2000 (after Sharma, Wu and Dalal's statement of it) and SSIM.
#include "picture_scores.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace bench {
namespace {

double Linear(std::uint8_t value) {
    const double shown = value / 255.0;
    return shown <= 0.04045 ? shown / 12.92 : std::pow((shown + 0.055) / 1.055, 2.4);
}

std::uint8_t Shown(double light) {
    const double value = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255), 0L, 255L));
}

double LabCurve(double ratio) {
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    return ratio > kEpsilon ? std::cbrt(ratio) : (kKappa * ratio + 16) / 116;
}

double Degrees(double radians) { return radians * 180 / std::numbers::pi; }
double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

double Hue(double b, double a) {
    if (a == 0 && b == 0) return 0;
    const double hue = Degrees(std::atan2(b, a));
    return hue < 0 ? hue + 360 : hue;
}

std::vector<double> LightnessOf(const RgbImage& image) {
    std::vector<double> lightness(static_cast<std::size_t>(image.width * image.height));
    for (std::size_t pixel = 0; pixel < lightness.size(); ++pixel) {
        const std::uint8_t* rgb = &image.pixels[pixel * 3];
        lightness[pixel] = SrgbToLab(rgb[0], rgb[1], rgb[2]).lightness;
    }
    return lightness;
}

}  // namespace

Lab SrgbToLab(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const double r = Linear(red);
    const double g = Linear(green);
    const double b = Linear(blue);
    // sRGB to XYZ, over D65's white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = LabCurve(x);
    const double fy = LabCurve(y);
    const double fz = LabCurve(z);
    return Lab{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double Ciede2000(const Lab& first, const Lab& second) {
    const double chroma_mean = (std::hypot(first.a, first.b) + std::hypot(second.a, second.b)) / 2;
    const double chroma_mean7 = std::pow(chroma_mean, 7);
    const double g = 0.5 * (1 - std::sqrt(chroma_mean7 / (chroma_mean7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * first.a;
    const double a2 = (1 + g) * second.a;
    const double c1 = std::hypot(a1, first.b);
    const double c2 = std::hypot(a2, second.b);
    const double h1 = Hue(first.b, a1);
    const double h2 = Hue(second.b, a2);

    const double delta_l = second.lightness - first.lightness;
    const double delta_c = c2 - c1;
    double delta_h_angle = 0;
    if (c1 * c2 != 0) {
        delta_h_angle = h2 - h1;
        if (delta_h_angle > 180) delta_h_angle -= 360;
        if (delta_h_angle < -180) delta_h_angle += 360;
    }
    const double delta_h = 2 * std::sqrt(c1 * c2) * std::sin(Radians(delta_h_angle) / 2);

    const double l_mean = (first.lightness + second.lightness) / 2;
    const double c_mean = (c1 + c2) / 2;
    double h_mean = h1 + h2;
    if (c1 * c2 != 0) {
        if (std::abs(h1 - h2) <= 180) {
            h_mean = (h1 + h2) / 2;
        } else {
            h_mean = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * std::cos(Radians(h_mean - 30)) + 0.24 * std::cos(Radians(2 * h_mean)) +
                     0.32 * std::cos(Radians(3 * h_mean + 6)) - 0.20 * std::cos(Radians(4 * h_mean - 63));
    const double delta_theta = 30 * std::exp(-std::pow((h_mean - 275) / 25, 2));
    const double c_mean7 = std::pow(c_mean, 7);
    const double r_c = 2 * std::sqrt(c_mean7 / (c_mean7 + std::pow(25.0, 7)));
    const double l_offset = (l_mean - 50) * (l_mean - 50);
    const double s_l = 1 + 0.015 * l_offset / std::sqrt(20 + l_offset);
    const double s_c = 1 + 0.045 * c_mean;
    const double s_h = 1 + 0.015 * c_mean * t;
    const double r_t = -std::sin(Radians(2 * delta_theta)) * r_c;
    const double lightness_term = delta_l / s_l;
    const double chroma_term = delta_c / s_c;
    const double hue_term = delta_h / s_h;
    return std::sqrt(lightness_term * lightness_term + chroma_term * chroma_term + hue_term * hue_term +
                     r_t * chroma_term * hue_term);
}

RgbImage HalfBlockCeiling(const RgbImage& source) {
    // Which part of a cell a pixel is in, for one colour, a split across and a split down.
    const auto part = [](int split, int x, int y) {
        return split == 0 ? 0 : split == 1 ? (y >= kGlyphHeight / 2 ? 1 : 0) : (x >= kGlyphWidth / 2 ? 1 : 0);
    };
    RgbImage shown = source;
    for (int top = 0; top + kGlyphHeight <= source.height; top += kGlyphHeight) {
        for (int left = 0; left + kGlyphWidth <= source.width; left += kGlyphWidth) {
            const auto at = [&](int x, int y) {
                return static_cast<std::size_t>(((top + y) * source.width + left + x) * 3);
            };
            double least_error = -1;
            for (int split = 0; split < 3; ++split) {
                std::array<std::array<double, 3>, 2> light{};
                std::array<int, 2> count{};
                for (int y = 0; y < kGlyphHeight; ++y) {
                    for (int x = 0; x < kGlyphWidth; ++x) {
                        const int p = part(split, x, y);
                        ++count[static_cast<std::size_t>(p)];
                        for (std::size_t channel = 0; channel < 3; ++channel) {
                            light[static_cast<std::size_t>(p)][channel] += Linear(source.pixels[at(x, y) + channel]);
                        }
                    }
                }
                std::array<std::array<std::uint8_t, 3>, 2> mean{};
                std::array<double, 2> mean_lightness{};
                for (std::size_t p = 0; p < 2; ++p) {
                    if (count[p] == 0) continue;
                    for (std::size_t channel = 0; channel < 3; ++channel)
                        mean[p][channel] = Shown(light[p][channel] / count[p]);
                    mean_lightness[p] = SrgbToLab(mean[p][0], mean[p][1], mean[p][2]).lightness;
                }
                double error = 0;
                for (int y = 0; y < kGlyphHeight; ++y) {
                    for (int x = 0; x < kGlyphWidth; ++x) {
                        const std::uint8_t* pixel = &source.pixels[at(x, y)];
                        const double off = SrgbToLab(pixel[0], pixel[1], pixel[2]).lightness -
                                           mean_lightness[static_cast<std::size_t>(part(split, x, y))];
                        error += off * off;
                    }
                }
                if (least_error >= 0 && error >= least_error) continue;
                least_error = error;
                for (int y = 0; y < kGlyphHeight; ++y) {
                    for (int x = 0; x < kGlyphWidth; ++x) {
                        const auto& colour = mean[static_cast<std::size_t>(part(split, x, y))];
                        std::copy(colour.begin(), colour.end(),
                                  shown.pixels.begin() + static_cast<std::ptrdiff_t>(at(x, y)));
                    }
                }
            }
        }
    }
    return shown;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) return *middle;
    const double upper = *middle;
    return (upper + *std::max_element(values.begin(), middle)) / 2;
}

double MedianColourError(const RgbImage& shown, const RgbImage& source) {
    std::vector<double> errors(static_cast<std::size_t>(shown.width * shown.height));
    for (std::size_t pixel = 0; pixel < errors.size(); ++pixel) {
        const std::uint8_t* a = &shown.pixels[pixel * 3];
        const std::uint8_t* b = &source.pixels[pixel * 3];
        errors[pixel] = Ciede2000(SrgbToLab(a[0], a[1], a[2]), SrgbToLab(b[0], b[1], b[2]));
    }
    return Median(std::move(errors));
}

double LightnessSsim(const RgbImage& shown, const RgbImage& source) {
    constexpr int kRadius = 5;
    constexpr double kSigma = 1.5;
    constexpr double kC1 = (0.01 * 100) * (0.01 * 100);
    constexpr double kC2 = (0.03 * 100) * (0.03 * 100);
    std::array<double, 2 * kRadius + 1> weights{};
    double total = 0;
    for (int offset = -kRadius; offset <= kRadius; ++offset) {
        weights[static_cast<std::size_t>(offset + kRadius)] = std::exp(-offset * offset / (2 * kSigma * kSigma));
        total += weights[static_cast<std::size_t>(offset + kRadius)];
    }
    for (double& weight : weights) weight /= total;

    const int width = shown.width;
    const int height = shown.height;
    const std::vector<double> x = LightnessOf(shown);
    const std::vector<double> y = LightnessOf(source);
    // The five local moments, filtered along rows and then down columns.
    std::array<std::vector<double>, 5> moments;
    for (auto& moment : moments) moment.assign(x.size(), 0);
    for (std::size_t pixel = 0; pixel < x.size(); ++pixel) {
        moments[0][pixel] = x[pixel];
        moments[1][pixel] = y[pixel];
        moments[2][pixel] = x[pixel] * x[pixel];
        moments[3][pixel] = y[pixel] * y[pixel];
        moments[4][pixel] = x[pixel] * y[pixel];
    }
    const auto filter = [&](const std::vector<double>& in, bool across) {
        std::vector<double> out(in.size(), 0);
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                double sum = 0;
                for (int offset = -kRadius; offset <= kRadius; ++offset) {
                    const int r = across ? row : std::clamp(row + offset, 0, height - 1);
                    const int c = across ? std::clamp(column + offset, 0, width - 1) : column;
                    sum += weights[static_cast<std::size_t>(offset + kRadius)] *
                           in[static_cast<std::size_t>(r * width + c)];
                }
                out[static_cast<std::size_t>(row * width + column)] = sum;
            }
        }
        return out;
    };
    for (auto& moment : moments) moment = filter(filter(moment, true), false);

    double sum = 0;
    long windows = 0;
    // Only windows wholly inside the picture.
    for (int row = kRadius; row < height - kRadius; ++row) {
        for (int column = kRadius; column < width - kRadius; ++column) {
            const auto pixel = static_cast<std::size_t>(row * width + column);
            const double mean_x = moments[0][pixel];
            const double mean_y = moments[1][pixel];
            const double variance_x = moments[2][pixel] - mean_x * mean_x;
            const double variance_y = moments[3][pixel] - mean_y * mean_y;
            const double covariance = moments[4][pixel] - mean_x * mean_y;
            sum += ((2 * mean_x * mean_y + kC1) * (2 * covariance + kC2)) /
                   ((mean_x * mean_x + mean_y * mean_y + kC1) * (variance_x + variance_y + kC2));
            ++windows;
        }
    }
    return windows > 0 ? sum / static_cast<double>(windows) : 0;
}

}  // namespace bench
