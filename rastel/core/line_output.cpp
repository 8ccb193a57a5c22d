// The window output of a line by display colour mode, and the end of a line.
#include "core/line_output.h"

#include <win16/gdi.h>

#include <algorithm>

#include "core/escape.h"
#include "core/line_converters.h"
#include "core/row_order.h"
#include "engine_state.h"

namespace rastel {

namespace {

std::int16_t windowX(std::uint16_t originX = State.OriginX) {
    return static_cast<std::int16_t>(originX + State.WinOriginX);
}
std::int16_t windowY() { return static_cast<std::int16_t>(State.LineRow + State.WinOriginY); }

}  // namespace

void outputLine8() {
    // Mapped first, so that the memory image and the window agree.
    if (State.HotSpots == 1) remapLine(State.BltWidth);
    copyLineToMemoryImage();
    if (State.MemBuffMode & 2) {
        const std::uint32_t bytes = std::min<std::uint32_t>(State.LinePixels, kPixelBufferSize);
        (void)SetBitmapBits(State.LineBitmap, bytes, State.PixelBuffer);
        (void)BitBlt(State.WindowDC, windowX(), windowY(), static_cast<std::int16_t>(State.BltWidth),
                     static_cast<std::int16_t>(State.BltHeight), State.LineDC, 0, 0, State.BltRop);
    }
    testEscape();
}

void outputLineDib() {
    copyLineToMemoryImage();
    if (State.MemBuffMode & 2) {
        const std::uint16_t depth = State.ColorDepth;
        const std::uint8_t* bits = State.PixelBuffer;
        std::uint32_t capacity = kPixelBufferSize;
        bool draw = true;
        std::uint16_t originX = State.OriginX;
        if (depth >= 16) {
            expandLineBgr24(State.LinePixels & 0xFFFF);
            bits = State.TgaBuffer;
            capacity = kTgaBufferSize;
        } else if (depth == 5) {
            const unsigned q = State.LineRow & 3;
            const std::uint32_t h = State.BltWidth >> 1;
            if (State.NoAlign) State.BltWidth &= 0x7FFE;
            const std::uint8_t* table = lookupTable(q, 512);
            if (table) packLine4Quad(table, h);
            draw = table != nullptr;
        } else if (depth == 3) {
            const std::uint8_t* table = lookupTable(0, 256);
            if (table) packLine4(table, State.BltWidth);
            draw = table != nullptr;
        } else if (depth < 5) {
            const unsigned q = State.LineRow & 1;
            // Under NoAlign the window column is rounded to even, not the
            // origin: every line keeps its column in the memory image.
            if (State.NoAlign) {
                State.BltWidth &= 0x7FFE;
                originX &= 0x7FFE;
            }
            const std::uint8_t* table = lookupTable(q, 256);
            if (table) packLine4(table, State.BltWidth);
            draw = table != nullptr;
        } else {
            draw = false;  // 6, 7 and 9 to 15 have no line format
        }
        if (draw) drawDibLine(bits, capacity, windowX(originX), windowY(), State.BltWidth);
    }
    testEscape();
}

void endLine() {
    if (State.ColorDepth == 8)
        outputLine8();
    else
        outputLineDib();
    if (State.AbortFlag) State.EndOfData = -1;
    advanceRow();
    State.LineX = 0;
}

bool lineOutputTakesLine(std::uint32_t width) {
    const bool memory = State.MemBuffMode & 1, window = State.MemBuffMode & 2;
    if (memory && !memoryCopyTakesLine(width)) return false;
    if (!window) return memory;
    // The window's 24-bit expansion reads LinePixels pixels; more than the
    // line's would reach past it into what PixelBuffer held before.
    return State.ColorDepth >= 16 && (State.LinePixels & 0xFFFF) <= width;
}

void endLineFrom(const std::uint8_t* line) {
    const std::uint8_t* px = line;
    if (State.MemBuffMode & 1) px = copyLineToMemoryImageFrom(line);
    if (State.MemBuffMode & 2) {
        expandLineBgr24From(px, State.LinePixels & 0xFFFF);
        drawDibLine(State.TgaBuffer, kTgaBufferSize, windowX(), windowY(), State.BltWidth);
    }
    testEscape();
    if (State.AbortFlag) State.EndOfData = -1;
    advanceRow();
    State.LineX = 0;
}

}  // namespace rastel
