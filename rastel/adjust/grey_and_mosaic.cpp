// True grey of one row and the 2 × 2 mosaic of a pair of rows of the
// viewer's 24-bit bitmap.
#include <rastel/rastel.h>

#include <array>

#include "adjust/row_exchange.h"

namespace {

using rastel::State;

// grey = floor(B / 10) + floor(6G / 10) + floor(3R / 10): each term is
// truncated on its own, so white gives 254.
struct GreyTerms {
    std::array<std::uint8_t, 256> blue, green, red;
};

constexpr GreyTerms makeGreyTerms() {
    GreyTerms t{};
    for (unsigned v = 0; v < 256; ++v) {
        t.blue[v] = static_cast<std::uint8_t>(v / 10);
        t.green[v] = static_cast<std::uint8_t>(6 * v / 10);
        t.red[v] = static_cast<std::uint8_t>(3 * v / 10);
    }
    return t;
}

constexpr GreyTerms kGreyTerms = makeGreyTerms();

void greyPixels(std::uint8_t* p, std::int32_t width) {
    if (width <= 0) return;
    std::uint8_t grey = 0;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
        grey = static_cast<std::uint8_t>(kGreyTerms.blue[p[0]] + kGreyTerms.green[p[1]] + kGreyTerms.red[p[2]]);
        p[0] = p[1] = p[2] = grey;
    }
    State.TransparentIndex = grey;
}

// Every complete pair of columns of the two rows becomes one cell of the
// four pixels' average, channel by channel; the last column of an odd width
// has no partner and keeps its pixels, and padding takes no part.
void mosaicRows(std::uint8_t* top, std::uint32_t stride, std::int32_t width) {
    std::uint8_t* bottom = top + stride;
    std::uint8_t last = State.TransparentIndex;
    for (std::int32_t x = 0; x + 1 < width; x += 2) {
        std::uint8_t* a = top + 3 * x;
        std::uint8_t* b = bottom + 3 * x;
        for (int c = 0; c < 3; ++c) {
            last = static_cast<std::uint8_t>((a[c] + a[c + 3] + b[c] + b[c + 3]) >> 2);
            a[c] = a[c + 3] = b[c] = b[c + 3] = last;
        }
    }
    State.TransparentIndex = last;
}

}  // namespace

extern "C" {

int16_t TRUEGRAY(int16_t width, int16_t row) {
    rastel::exchangeRows(rastel::stride24(width), row, 1,
                         [&](std::uint8_t* bytes, std::uint32_t) { greyPixels(bytes, width); });
    return 0;
}

// The last two arguments are accepted and not used.
int16_t ZTCONCENTRATE(int16_t width, int16_t row, int16_t, int16_t) {
    const std::int32_t stride = rastel::stride24(width);
    rastel::exchangeRows(stride, row, 2, [&](std::uint8_t* bytes, std::uint32_t) {
        mosaicRows(bytes, static_cast<std::uint32_t>(stride), width);
    });
    return 0;
}

}  // extern "C"
