// The header of the device-independent bitmaps the session hands to
// SetDIBitsToDevice: bottom-up rows, uncompressed.
#pragma once

#include <win16/win16.h>

#include <cstdint>

namespace ostrel {

inline BITMAPINFO dibInfo(std::uint32_t width, std::uint32_t height, std::uint16_t bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = static_cast<std::int32_t>(width);
    info.bmiHeader.biHeight = static_cast<std::int32_t>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace ostrel
