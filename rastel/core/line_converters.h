// Conversions of the line at the start of PixelBuffer, shared by the
// scan-line output and the rectangle fill. Counts beyond what the buffers
// hold are cut to the buffers.
#pragma once

#include <cstdint>

namespace rastel {

// Each of the n pixels p becomes BmpLut[Lut[p]] (plain halves), in place.
void remapLine(std::uint32_t n);

// TgaBuffer bytes 3i, 3i+1, 3i+2 = DacBlue, DacGreen, DacRed of pixel i;
// PixelBuffer is unchanged.
void expandLineBgr24(std::uint32_t n);

// The same from the n pixels at px (a line outside PixelBuffer).
void expandLineBgr24From(const std::uint8_t* px, std::uint32_t n);

// Each of the n pixels p becomes table[p] (256 bytes); then pairs are packed
// to one byte each: the even pixel's high nibble, the odd pixel's low nibble.
void packLine4(const std::uint8_t* table, std::uint32_t n);

// The first 2h pixels: columns 0, 1 of every four through table[p], columns
// 2, 3 through table[256 + p] (the X half); then h bytes packed as packLine4.
void packLine4Quad(const std::uint8_t* table, std::uint32_t h);

// Look-up table q (0 Lut, 1 BmpLut, 2 Lut2, 3 BmpLut2) as LutPointers name
// it, or nullptr when the pointer does not cover size bytes.
const std::uint8_t* lookupTable(unsigned q, std::uint32_t size);

// Draws one DIB line of width pixels from bits (capacity bytes) at window
// position x, y through DibInfo with SetDIBitsToDevice. The width is cut so
// that the call never reads past the buffer at the header's bit count.
void drawDibLine(const std::uint8_t* bits, std::uint32_t capacity, std::int16_t x, std::int16_t y, std::uint16_t width);

}  // namespace rastel
