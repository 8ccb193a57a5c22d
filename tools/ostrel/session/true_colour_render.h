// Pictures the viewer holds at full colour (the formats without a library
// decoder and without a colour table): the 24-bit bitmap is drawn onto a
// window of the display colour mode asked for as 24-bit rows, which the
// display takes to its own colours; the bitmap the viewer holds is what
// the memory image output writes.
#pragma once

#include "session/render.h"
#include "session/true_colour_bitmap.h"

#include <optional>

namespace ostrel {

// `held` is the bitmap the viewer keeps (the 16-bit words of a 16-bit
// Targa file), or null when that is `bitmap24` itself.
RenderOutcome renderTrueColour(const TrueColourBitmap& bitmap24, const TrueColourBitmap* held,
                               const RenderOptions& options, const DisplayReady& displayReady = {},
                               const std::optional<ZoomRequest>& zoom = std::nullopt);

}  // namespace ostrel
