// The viewer's 24-bit and 16-bit bitmaps in global memory, the ones the row
// operations change: a 40-byte header, then the rows bottom-up with strides
// rounded up to 4 bytes, no colour table. And a window of a stand-in
// display that such a bitmap is shown on.
#pragma once

#include <win16/win16.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

constexpr std::uint32_t RowBitmapHeadBytes = 40;

class TrueColourBitmap {
public:
    TrueColourBitmap() = default;
    ~TrueColourBitmap();
    TrueColourBitmap(const TrueColourBitmap&) = delete;
    TrueColourBitmap& operator=(const TrueColourBitmap&) = delete;

    // `bits` 24 or 16; an error text when the memory cannot be had.
    std::string allocate(std::uint32_t width, std::uint32_t height, int bits);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    int bits() const { return bits_; }
    std::uint32_t stride() const { return stride_; }
    FarPtr far() const { return far_; }
    // Row r in storage order (0 is the bottom row).
    std::uint8_t* row(std::uint32_t r) const { return host_ + RowBitmapHeadBytes + std::size_t{stride_} * r; }
    // Header and rows, as a packed bitmap.
    std::span<const std::uint8_t> packed() const { return {host_, bytes_}; }

private:
    std::uint32_t width_ = 0, height_ = 0, stride_ = 0, bytes_ = 0;
    int bits_ = 0;
    HGLOBAL handle_ = 0;
    FarPtr far_ = 0;
    std::uint8_t* host_ = nullptr;
};

// A 16-bit level of 5 bits as 8 bits: v × 255 / 31, truncated.
inline std::uint8_t fiveToEight(unsigned v) { return static_cast<std::uint8_t>((v & 31) * 255 / 31); }

// Copies a 16-bit bitmap of 5-5-5 words (bit 15 ignored) into a 24-bit one
// of the same size.
void expand555(const TrueColourBitmap& from, TrueColourBitmap& to);

// Shows a 24-bit bitmap on a window of a new display of `displayBits` and
// reads the window back as RGB, top row first. An error text on failure.
std::string showOnWindow(const TrueColourBitmap& bitmap, int displayBits, std::vector<std::uint8_t>& rgb);

}  // namespace ostrel
