// The copy of a decoded line into the viewer's 256-colour bitmap: rows
// bottom-up after the 1064-byte head, reached by huge-pointer arithmetic.
#include <win16/memory.h>

#include <algorithm>
#include <cstring>

#include "core/line_output.h"
#include "engine_state.h"

namespace rastel {

namespace {

// The offset from DibPointer of the memory image row that the line goes to
// and the bytes it takes, or -1 where the row or the screen parameters do
// not fit the image (they would land in its head or out of its block).
std::int32_t memoryImageRowOffset(std::int32_t& bytes) {
    const std::int32_t row = static_cast<std::int16_t>(State.LineRow);
    if (row < 0 || row >= State.ScreenRows) return -1;
    const std::int32_t offset = std::int32_t(State.OriginX) + std::int32_t(kMemoryImageHead) +
                                std::int32_t(State.ScreenRowBytes) * (State.ScreenRows - row - 1);
    bytes = static_cast<std::int32_t>(std::min<std::uint32_t>(State.LineBytes, 0x7FFFFFFF));
    if (offset < std::int32_t(kMemoryImageHead) ||
        !Win16CoversHuge(State.DibPointer, std::uint32_t(offset) + std::uint32_t(bytes)))
        return -1;
    return offset;
}

// The same row as a far address, or 0.
FarPtr memoryImageRow(std::int32_t& bytes) {
    const std::int32_t offset = memoryImageRowOffset(bytes);
    return offset < 0 ? 0 : Win16HugeAdd(State.DibPointer, offset);
}

}  // namespace

void copyLineToMemoryImage() {
    if (!(State.MemBuffMode & 1)) return;
    std::int32_t bytes = 0;
    const FarPtr rowAddress = memoryImageRow(bytes);
    if (!rowAddress) return;

    if (State.TransparentMode) {
        // Transparent pixels keep what the image holds there. The row comes
        // back into the TGA buffer when the viewer pointed the address at it.
        hmemcpy(State.TgaBufferAddress, rowAddress, bytes);
        const std::uint32_t n = std::min<std::uint32_t>(State.LineBytes, kPixelBufferSize);
        const std::uint8_t key = State.TransparentIndex;
        std::uint8_t* px = State.PixelBuffer;
        const std::uint8_t* under = State.TgaBuffer;
        for (std::uint32_t i = 0; i < n; ++i)
            if (px[i] == key) px[i] = under[i];
    }
    if (State.WinMode != 3) hmemcpy(rowAddress, State.SqzBufferAddress, bytes);
}

bool memoryCopyTakesLine(std::uint32_t width) {
    // The copy of PixelBuffer's first LineBytes bytes (all of them pixels of
    // the line) into the image: no transparency, no hot-spot mapping before
    // it, and the copy's source is PixelBuffer itself.
    return !State.TransparentMode && State.WinMode != 3 && !(State.ColorDepth == 8 && State.HotSpots == 1) &&
           State.LineBytes <= width && State.SqzBufferAddress == bufferAddresses().PixelBuffer;
}

const std::uint8_t* copyLineToMemoryImageFrom(const std::uint8_t* line) {
    std::int32_t bytes = 0;
    const std::int32_t offset = memoryImageRowOffset(bytes);
    if (offset < 0 || bytes == 0) return line;
    // Covered from DibPointer on, so one block holds the row.
    std::uint8_t* const image = Win16ResolveHuge(State.DibPointer, std::uint32_t(offset) + std::uint32_t(bytes));
    if (!image) return line;
    std::uint8_t* const row = image + offset;
    // An image laid over the library's own line buffer takes the copy from
    // there, as the plain output would make it.
    std::uint8_t* px = State.PixelBuffer;
    if (row < px + kPixelBufferSize && px < row + bytes) {
        std::memcpy(px, line, static_cast<std::size_t>(bytes));
        hmemcpy(Win16HugeAdd(State.DibPointer, offset), State.SqzBufferAddress, bytes);
        return px;
    }
    std::memcpy(row, line, static_cast<std::size_t>(bytes));
    return line;
}

}  // namespace rastel
