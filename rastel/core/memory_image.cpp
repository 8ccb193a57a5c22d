// The copy of a decoded line into the viewer's 256-colour bitmap: rows
// bottom-up after the 1064-byte head, reached by huge-pointer arithmetic.
#include <win16/memory.h>

#include <algorithm>

#include "core/line_output.h"
#include "engine_state.h"

namespace rastel {

void copyLineToMemoryImage() {
    if (!(State.MemBuffMode & 1)) return;
    // Rows outside the image would land in its head or past its end.
    const std::int32_t row = static_cast<std::int16_t>(State.LineRow);
    if (row < 0 || row >= State.ScreenRows) return;

    const std::int32_t offset = std::int32_t(State.OriginX) + std::int32_t(kMemoryImageHead) +
                                std::int32_t(State.ScreenRowBytes) * (State.ScreenRows - row - 1);
    const FarPtr rowAddress = Win16HugeAdd(State.DibPointer, offset);
    const std::int32_t bytes = static_cast<std::int32_t>(std::min<std::uint32_t>(State.LineBytes, 0x7FFFFFFF));
    // Screen parameters that do not fit the image would carry the huge
    // pointer into its head or out of its block into whatever lies beside it.
    if (offset < std::int32_t(kMemoryImageHead) ||
        !Win16CoversHuge(State.DibPointer, std::uint32_t(offset) + std::uint32_t(bytes)))
        return;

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

}  // namespace rastel
