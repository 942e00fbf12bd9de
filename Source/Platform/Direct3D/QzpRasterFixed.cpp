// The shared fixed-point set-up of texture coordinate planes (rules in QzpRasterFixed.h).
#include "QzpRasterFixed.h"

#include <cmath>

namespace qzp {
namespace d3d {

TexturePlane MakeTexturePlane(const int64_t* X, const int64_t* Y, int64_t area, const double* value, int64_t ax,
                              int64_t ay)
{
    // value = value0 + a (x - X0) + b (y - Y0) with x, y in 1/16 pixel.
    const double d1 = value[1] - value[0], d2 = value[2] - value[0];
    const double inv = 1.0 / static_cast<double>(area);
    const double a = (d1 * static_cast<double>(Y[2] - Y[0]) - d2 * static_cast<double>(Y[1] - Y[0])) * inv;
    const double b = (d2 * static_cast<double>(X[1] - X[0]) - d1 * static_cast<double>(X[2] - X[0])) * inv;
    const double start = value[0] + a * static_cast<double>(ax * 16 - X[0]) + b * static_cast<double>(ay * 16 - Y[0]);
    constexpr double kOne = static_cast<double>(kTexelOne);
    constexpr double kSteepest = 1e12;  // per pixel; far beyond any drawing that samples sensibly
    const double perX = std::fmin(std::fmax(a * 16.0 * kOne, -kSteepest), kSteepest);
    return TexturePlane{start * kOne, perX, b * 16.0 * kOne, RoundToInt(perX)};
}

}  // namespace d3d
}  // namespace qzp
