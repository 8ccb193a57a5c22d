// What USER needs of GDI beyond the public calls: window areas that move
// and hide, and painting on the display itself (frames, the desktop). Each
// takes the GDI lock.
#pragma once

#include <cstdint>
#include <string>

#include "gdi/colours.h"
#include "gdi/objects.h"

namespace win16::gdi {

// The display's size; false for an unknown display.
bool displaySize(uint16_t display, int32_t& width, int32_t& height);
// Moves the window's area to client (display coordinates) and lets it take
// drawing or not.
void setWindowArea(uint16_t hwnd, const Rect& client, bool visible);
// Paints a rectangle of the display, clipped to it.
void fillDisplay(uint16_t display, const Rect& area, Rgb colour);
// Paints the rectangle (logical coordinates of the context) with the brush;
// false for unknown handles. A hollow brush paints nothing.
bool fillContext(uint16_t hdc, const Rect& area, uint16_t brush);
// Paints width x height colours at logical (x, y), where opaque is nonzero.
bool paintPixels(uint16_t hdc, int32_t x, int32_t y, int32_t width, int32_t height, const Rgb* colours,
                 const uint8_t* opaque);

// Why the last Win16WriteDisplayPng of this thread wrote no file; empty
// when it did, or when the display could not be read.
std::string& displayPngProblem();

}  // namespace win16::gdi
