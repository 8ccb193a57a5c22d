// XRESIZE: a band of destination rows drawn through the two maps, each
// source row taken from a device context or a raw file of device rows.
#include <rastel/rastel.h>
#include <win16/dos.h>
#include <win16/gdi.h>

#include <algorithm>
#include <cstring>

#include "engine_state.h"
#include "geometry/column_resample.h"

using rastel::State;

namespace rastel {
namespace {

constexpr std::uint16_t kFromDeviceContext = 0;
constexpr std::uint16_t kFromFile = 0xFFFF;

struct Strip {
    HDC rowDC;
    HBITMAP rowBitmap;
    HFILE file;
    unsigned bits;
    std::uint32_t firstColumn;  // s0: the source column of the strip's pixel 0
    std::uint8_t* source;       // where fetched strips go: PixelBuffer, or the wide strip below
    std::uint32_t sourceCap;    // source columns it holds
    std::uint32_t outputCap;    // destination pixels the TGA buffer holds
    // 24-bit rows onto a 24-bit window go straight from the TGA buffer as
    // one-row DIBs (the same bytes, one copy fewer): the row bitmap then
    // keeps the fetched strips, and needs setting only past what it holds.
    bool direct;
    std::uint32_t synced;  // leading bytes in which the row bitmap equals the fetched strip
    BITMAPINFO rowInfo;
};

bool drawsDirect(const Strip& strip) {
    return strip.bits == 24 && State.BltRop == SRCCOPY && GetDeviceCaps(State.WindowDC, BITSPIXEL) == 24;
}

// Bytes from the start of the raw file to source column `column` of row s,
// or -1 when no seek can reach it. At 4 bits a row holds two pixels a byte.
std::int64_t fileOffset(const Strip& strip, std::uint32_t row, std::uint32_t column) {
    std::uint64_t stride, at;
    switch (strip.bits) {
        case 4:
            stride = (std::uint64_t{State.LinePixels} + 1) / 2;
            at = column / 2;
            break;
        case 8:
            stride = State.LinePixels;
            at = column;
            break;
        case 16:
            stride = State.LinePixels2;
            at = 2ull * column;
            break;
        default:
            stride = State.LinePixels3;
            at = 3ull * column;
            break;
    }
    const std::uint64_t offset = stride * row + at;
    return offset > 0x7FFFFFFF ? -1 : static_cast<std::int64_t>(offset);
}

// Rows blitted from a device context are fetched whole into a strip of their
// own, wider than PixelBuffer (which starts it and gets its start back at
// the end): one blit and one resample a row, not one every 2049 pixels at
// 24 bits, and the source row read in one stream.
constexpr std::size_t kWideStripSize = 0x10000 + 32;
alignas(32) std::uint8_t wideStrip[kWideStripSize];

// Source columns [column, column + count) of row s into the strip, at 4 bits
// from the byte that holds the first (pixel `column & 1` of it). A row
// outside the source bitmap, a failed seek or a short read leave what the
// strip held, as does any source mode but the two known ones.
void fetch(Strip& strip, std::uint16_t row, std::uint32_t column, std::uint32_t count) {
    if (State.MemBuffMode == kFromDeviceContext) {
        // At 4 bits whole bytes: the blit of whole bytes is a copy, that of
        // pixels from or to a half byte goes pixel by pixel.
        if (strip.bits == 4) {
            count = (count + (column & 1) + 1) & ~1u;
            column &= ~1u;
        }
        const std::uint32_t bytes = pixelBytes(strip.bits, count);
        // Columns the blit cannot reach keep the last fetched strip: the row
        // bitmap is started from it wherever it may hold something else.
        if (bytes > strip.synced) (void)SetBitmapBits(strip.rowBitmap, bytes, strip.source);
        strip.synced = strip.direct ? std::max(strip.synced, bytes) : 0;
        (void)BitBlt(strip.rowDC, 0, 0, static_cast<std::int16_t>(count), 1, State.LineDC,
                     static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), State.BltRop);
        (void)GetBitmapBits(strip.rowBitmap, static_cast<std::int32_t>(bytes), strip.source);
    } else if (State.MemBuffMode == kFromFile) {
        const std::int64_t offset = fileOffset(strip, row, column);
        if (offset < 0 || _llseek(strip.file, static_cast<std::int32_t>(offset), 0) != offset) return;
        const std::uint32_t phase = strip.bits == 4 ? column & 1 : 0;
        (void)_lread(strip.file, bufferAddresses().PixelBuffer,
                     static_cast<std::uint16_t>(pixelBytes(strip.bits, count, phase)));
    }
}

// Draws the resampled piece on the window: through the row bitmap, or at 24
// bits straight from the TGA buffer.
void put(Strip& strip, const Piece& piece, std::int16_t x, std::int16_t y) {
    const auto count = static_cast<std::int16_t>(piece.count);
    if (strip.direct) {
        strip.rowInfo.bmiHeader.biWidth = count;
        (void)SetDIBitsToDevice(State.WindowDC, x, y, count, 1, 0, 0, 0, 1, State.TgaBuffer, &strip.rowInfo,
                                DIB_RGB_COLORS);
        return;
    }
    (void)SetBitmapBits(strip.rowBitmap, pixelBytes(strip.bits, piece.count), State.TgaBuffer);
    (void)BitBlt(State.WindowDC, x, y, count, 1, strip.rowDC, 0, 0, State.BltRop);
}

// Fetches and resamples one piece of source row s.
void resampleRow(Strip& strip, const Piece& piece, std::uint16_t row) {
    const std::uint32_t column = strip.firstColumn + piece.column;
    fetch(strip, row, column, piece.columns);
    const bool fetched = State.MemBuffMode == kFromDeviceContext || State.MemBuffMode == kFromFile;
    const unsigned phase = strip.bits == 4 && fetched ? column & 1 : 0;
    resamplePiece(strip.bits, piece, strip.source, phase, State.TgaBuffer);
}

}  // namespace
}  // namespace rastel

extern "C" {

int16_t XRESIZE(uint16_t hdcRow, uint16_t hbmRow, int16_t firstColumn, int16_t endColumn, int16_t firstRow,
                int16_t lastRow, int16_t xDest, int16_t yDest, int16_t hFile) {
    using namespace rastel;
    // Only the map's own entries are used: columns before 0 and rows
    // outside the row map are left out, the rest stay where they belong.
    const std::int32_t mapWidth = static_cast<std::int32_t>(columnMapWidth());
    const std::int32_t c0 = std::max<std::int32_t>(firstColumn, 0);
    const std::int32_t c1 = std::min<std::int32_t>(endColumn, mapWidth);
    const std::int32_t r0 = std::max<std::int32_t>(firstRow, 0);
    const std::int32_t r1 = std::min<std::int32_t>(lastRow, State.RowMapHeight);
    if (c1 <= c0 || r1 < r0) return 0;

    Strip strip;
    strip.rowDC = hdcRow;
    strip.rowBitmap = hbmRow;
    strip.file = hFile;
    strip.bits = devicePixelBits(State.ColorDepth);
    strip.firstColumn = mappedColumn(static_cast<std::uint32_t>(c0));
    const bool wide = State.MemBuffMode == kFromDeviceContext;
    strip.source = wide ? wideStrip : State.PixelBuffer;
    // At 24 bits the resampler reads one byte past a piece's columns; at 4
    // bits a file strip may start on a row's second pixel; a blit is at
    // most 32767 pixels wide (32766 once a 4-bit one is made whole bytes).
    const std::size_t size = wide ? kWideStripSize : kPixelBufferSize;
    strip.sourceCap = static_cast<std::uint32_t>(std::min<std::size_t>(
        strip.bits == 4 ? 2 * (size - 1) : strip.bits == 24 ? (size - 1) / 3 : size / (strip.bits / 8), 0x7FFD));
    strip.outputCap = strip.bits == 4 ? 2 * kTgaBufferSize : kTgaBufferSize / (strip.bits / 8);
    strip.direct = drawsDirect(strip);
    strip.synced = 0;
    strip.rowInfo = BITMAPINFO{};
    strip.rowInfo.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    strip.rowInfo.bmiHeader.biHeight = 1;
    strip.rowInfo.bmiHeader.biPlanes = 1;
    strip.rowInfo.bmiHeader.biBitCount = 24;
    strip.rowInfo.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t n = static_cast<std::uint32_t>(c1 - c0);
    const std::int16_t x = static_cast<std::int16_t>(xDest + (c0 - firstColumn));

    // The strip is mapped from entry 0: its pixel i shows source column
    // s0 + ColumnMap[i]. Without a source to fetch from, only the piece
    // that PixelBuffer holds can be drawn.
    const bool fetches = State.MemBuffMode == 0 || State.MemBuffMode == 0xFFFF;
    const Piece head = nextPiece(0, std::min(n, strip.outputCap), strip.sourceCap);
    const bool single = head.count == n || !fetches;
    if (wide) {
        // Before the first fetch the strip is PixelBuffer, then zeros.
        std::memcpy(wideStrip, State.PixelBuffer, kPixelBufferSize);
        const std::size_t used = std::min<std::size_t>(kWideStripSize, pixelBytes(strip.bits, head.columns) + 1);
        if (used > kPixelBufferSize) std::memset(wideStrip + kPixelBufferSize, 0, used - kPixelBufferSize);
    }
    // Source row s is RowMap[r] + 1 at one and three bytes a pixel.
    const std::uint16_t rowOffset = strip.bits == 16 ? 0 : 1;

    std::int32_t previous = -1;
    for (std::int32_t r = r0; r <= r1; ++r) {
        const std::int16_t y = static_cast<std::int16_t>(yDest + (r - firstRow));
        const std::uint16_t s = static_cast<std::uint16_t>(State.RowMap[r] + rowOffset);
        if (single) {
            // A row that repeats the last one is only blitted again.
            if (s != previous) resampleRow(strip, head, s);
            put(strip, head, x, y);
        } else {
            // Too wide for the buffers: piece by piece, each fetched anew.
            for (std::uint32_t first = 0; first < n;) {
                const Piece p = nextPiece(first, std::min(n - first, strip.outputCap), strip.sourceCap);
                resampleRow(strip, p, s);
                put(strip, p, static_cast<std::int16_t>(x + first), y);
                first += p.count;
            }
        }
        previous = s;
    }
    if (wide) std::memcpy(State.PixelBuffer, wideStrip, kPixelBufferSize);
    return 0;
}

}  // extern "C"
