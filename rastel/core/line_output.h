// Output of one full decoded line: into the memory image and onto the
// window in the display's format, then the Escape poll.
#pragma once

#include <cstdint>

namespace rastel {

// The line in PixelBuffer is full: output it by ColorDepth, set EndOfData to
// -1 when Escape stopped the decode, choose the next row, LineX = 0.
void endLine();

// The output for ColorDepth 8: optional hot-spot mapping, memory copy,
// SetBitmapBits + BitBlt, Escape poll.
void outputLine8();

// The output for every other ColorDepth: memory copy, then 24-bit or 4-bit
// drawing with SetDIBitsToDevice (nothing for 6, 7 and 9 to 15), Escape poll.
void outputLineDib();

// The copy of the line into the memory image, with the transparent colour,
// when bit 0 of MemBuffMode is set. Rows outside the image are skipped.
void copyLineToMemoryImage();

// True when the copy into the memory image of a full line of `width`
// pixels takes nothing from PixelBuffer but the line itself, unchanged.
bool memoryCopyTakesLine(std::uint32_t width);

// True when the whole output of a full line of `width` pixels reads nothing
// from PixelBuffer but the line, unchanged: the memory image copy as
// memoryCopyTakesLine says, and on the window only the 24-bit expansion of
// at most the line's pixels.
bool lineOutputTakesLine(std::uint32_t width);

// That copy taken straight from `line` (outside PixelBuffer, width pixels),
// as copyLineToMemoryImage would make it from PixelBuffer holding the line.
// PixelBuffer is left as it was, unless the memory image lies on it: then
// the line is put there first, as the plain output has it. Returns where
// the rest of the output finds the line.
const std::uint8_t* copyLineToMemoryImageFrom(const std::uint8_t* line);

// endLine for such a line at `line`, with every pass over it taken from
// there.
void endLineFrom(const std::uint8_t* line);

}  // namespace rastel
