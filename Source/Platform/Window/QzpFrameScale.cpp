// The scaler behind every picture shown in part of a client area. Rows that map to the
// same picture row are copied from the row written before them, same-size rows are plain
// copies, and the column map is computed once per call into a buffer that stays alive, so a
// steady stream of frames allocates nothing.
#include "QzpFrameScale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qzp {
namespace {

// Picture coordinate under the centre of destination pixel `i` (0-based inside the
// destination) for a span of `sourceLength` picture pixels shown over `destLength` pixels.
inline int64_t Sample(int64_t i, int64_t sourceStart, int64_t sourceLength, int64_t destLength)
{
    return sourceStart + ((2 * i + 1) * sourceLength) / (2 * destLength);
}

// The destination range [first, last) whose samples fall in [0, limit), within [lo, hi)
// of destination coordinates. Samples grow with the coordinate, so the range is contiguous.
void ValidRange(int lo, int hi, int destStart, int64_t sourceStart, int64_t sourceLength, int64_t destLength,
                int limit, int* first, int* last)
{
    int a = lo, b = hi;
    while (a < b && Sample(a - destStart, sourceStart, sourceLength, destLength) < 0) ++a;
    while (b > a && Sample(b - 1 - destStart, sourceStart, sourceLength, destLength) >= limit) --b;
    *first = a;
    *last = b;
}

}  // namespace

RECT ScalePictureInto(const FrameView& frame, const PictureView& picture, const RECT& source, const RECT& dest)
{
    const RECT nothing{0, 0, 0, 0};
    const int64_t srcWidth = source.right - source.left, srcHeight = source.bottom - source.top;
    const int64_t dstWidth = dest.right - dest.left, dstHeight = dest.bottom - dest.top;
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return nothing;
    int x0, x1, y0, y1;
    ValidRange(std::max<int>(dest.left, 0), std::min<int>(dest.right, frame.width), dest.left, source.left, srcWidth,
               dstWidth, picture.width, &x0, &x1);
    ValidRange(std::max<int>(dest.top, 0), std::min<int>(dest.bottom, frame.height), dest.top, source.top, srcHeight,
               dstHeight, picture.height, &y0, &y1);
    if (x0 >= x1 || y0 >= y1) return nothing;

    const size_t span = static_cast<size_t>(x1 - x0);
    const bool sameWidth = srcWidth == dstWidth;
    // The column map, kept per thread so that it is allocated once.
    thread_local std::vector<int> columns;
    const int firstColumn = static_cast<int>(Sample(x0 - dest.left, source.left, srcWidth, dstWidth));
    if (!sameWidth) {
        if (columns.size() < span) columns.resize(span);
        for (size_t i = 0; i < span; ++i) {
            columns[i] = static_cast<int>(Sample(x0 + static_cast<int64_t>(i) - dest.left, source.left, srcWidth, dstWidth));
        }
    }
    const auto* in = reinterpret_cast<const uint8_t*>(picture.pixels);
    auto* out = reinterpret_cast<uint8_t*>(frame.pixels);
    int64_t previousRow = -1;
    uint32_t* previousOut = nullptr;
    for (int y = y0; y < y1; ++y) {
        const int64_t sy = Sample(y - dest.top, source.top, srcHeight, dstHeight);
        auto* target = reinterpret_cast<uint32_t*>(out + static_cast<int64_t>(y) * frame.pitchBytes) + x0;
        if (sy == previousRow) {
            std::memcpy(target, previousOut, span * 4);
        } else {
            const auto* row = reinterpret_cast<const uint32_t*>(in + sy * static_cast<int64_t>(picture.pitchBytes));
            if (sameWidth) {
                std::memcpy(target, row + firstColumn, span * 4);
            } else {
                const int* map = columns.data();
                for (size_t i = 0; i < span; ++i) target[i] = row[map[i]];
            }
        }
        previousRow = sy;
        previousOut = target;
    }
    return RECT{x0, y0, x1, y1};
}

}  // namespace qzp
