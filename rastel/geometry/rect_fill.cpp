// ZTFILLRECT: a rectangle in one palette colour, drawn through the same
// converters, tables and row phases as decoded lines; XCLEARPIXBUFF.
#include <rastel/rastel.h>
#include <win16/gdi.h>
#include <win16/memory.h>

#include <algorithm>
#include <cstring>

#include "core/line_converters.h"
#include "engine_state.h"

using rastel::State;

namespace rastel {
namespace {

struct Fill {
    std::int32_t left, top, width, height;  // window x of the left edge, image row of the top
    std::int16_t yOffset;
    std::uint8_t value;
};

std::int16_t windowY(const Fill& f, std::int32_t row) { return static_cast<std::int16_t>(row + f.yOffset); }

// Calls draw(x, row, pieceWidth) for every row whose phase (row modulo
// `phases`) is `phase`, and every piece of at most `piece` pixels of it.
template <typename Draw>
void eachRow(const Fill& f, std::int32_t piece, unsigned phases, unsigned phase, Draw draw) {
    for (std::int32_t row = f.top; row < f.top + f.height; ++row) {
        if ((static_cast<std::uint32_t>(row) % phases) != phase) continue;
        for (std::int32_t c = 0; c < f.width; c += piece)
            draw(static_cast<std::int16_t>(f.left + c), row, std::min(piece, f.width - c));
    }
}

void fill256(const Fill& f) {
    // The pixel as decoded lines show it: through both look-up stages.
    const std::int32_t piece = std::min<std::int32_t>(f.width, kTgaBufferSize);
    std::memset(State.TgaBuffer, State.BmpLut[State.Lut[f.value]], static_cast<std::size_t>(piece));
    (void)SetBitmapBits(State.LineBitmap, static_cast<std::uint32_t>(piece), State.TgaBuffer);
    eachRow(f, piece, 1, 0, [&](std::int16_t x, std::int32_t row, std::int32_t w) {
        (void)BitBlt(State.WindowDC, x, windowY(f, row), static_cast<std::int16_t>(w), 1, State.LineDC, 0, 0,
                     State.BltRop);
    });
}

void fillTrueColour(const Fill& f) {
    const std::int32_t piece = std::min<std::int32_t>(f.width, kPixelBufferSize);
    std::memset(State.PixelBuffer, f.value, static_cast<std::size_t>(piece));
    expandLineBgr24(static_cast<std::uint32_t>(piece));
    eachRow(f, piece, 1, 0, [&](std::int16_t x, std::int32_t row, std::int32_t w) {
        drawDibLine(State.TgaBuffer, kTgaBufferSize, x, windowY(f, row), static_cast<std::uint16_t>(w));
    });
}

// One pass of the 16-colour fill: the line packed through table q, drawn on
// the rows of phase `phase` out of `phases`. Pieces start at multiples of 4,
// so every piece has the column phases of the line's start.
void fillSixteenPass(const Fill& f, unsigned q, unsigned phases, unsigned phase, bool quad) {
    // Tables not set up yet (no address): nothing to draw with.
    const SegOffPtr& at = State.LutPointers[q];
    if (!Win16Covers(MAKE_FAR(at.Segment, at.Offset), quad ? 512 : 256)) return;
    const std::uint8_t* table = lookupTable(q, quad ? 512 : 256);
    if (!table) return;
    const std::int32_t piece = std::min<std::int32_t>(f.width, kPixelBufferSize);
    // An odd width packs one pixel more, so that its last pixel is the fill
    // colour too; the extra pixel lies in the buffer and is not drawn.
    const std::uint32_t packed = static_cast<std::uint32_t>(std::min<std::int32_t>(piece + 1, kPixelBufferSize));
    std::memset(State.PixelBuffer, f.value, packed);
    if (quad)
        packLine4Quad(table, packed / 2);
    else
        packLine4(table, static_cast<std::uint32_t>(piece));
    eachRow(f, piece, phases, phase, [&](std::int16_t x, std::int32_t row, std::int32_t w) {
        drawDibLine(State.PixelBuffer, kPixelBufferSize, x, windowY(f, row), static_cast<std::uint16_t>(w));
    });
}

}  // namespace
}  // namespace rastel

extern "C" {

int16_t ZTFILLRECT(int16_t left, int16_t top, int16_t width, int16_t height, int16_t colorIndex, int16_t xOffset,
                   int16_t yOffset) {
    using namespace rastel;
    if (width <= 0 || height <= 0) return 0;
    const Fill f{static_cast<std::int16_t>(left + xOffset), top, width, height, yOffset,
                 static_cast<std::uint8_t>(colorIndex)};
    const std::uint16_t depth = State.ColorDepth;
    if (depth == 8)
        fill256(f);
    else if (depth > 8)
        fillTrueColour(f);
    else if (depth == 3)
        fillSixteenPass(f, 0, 1, 0, false);
    else if (depth == 4)
        for (unsigned t = 0; t < 2; ++t) fillSixteenPass(f, t, 2, t, false);
    else if (depth == 5)
        for (unsigned t = 0; t < 4; ++t) fillSixteenPass(f, t, 4, t, true);
    return 0;
}

int16_t XCLEARPIXBUFF(int16_t count) {
    if (count > 0)
        std::memset(State.PixelBuffer, 0,
                    std::min<std::size_t>(static_cast<std::size_t>(count), rastel::kPixelBufferSize));
    return 0;
}

}  // extern "C"
