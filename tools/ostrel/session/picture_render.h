// Every picture through the library, whatever reader gave it: GIF frames
// decoded by XDECOMPRESS from the open file, PCX lines by XPCX2RAW,
// colour-mapped pictures through the palette, the rest as 24-bit rows.
#pragma once

#include "picture/picture.h"
#include "session/render.h"
#include "session/true_colour_bitmap.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

RenderOutcome renderPicture(const ParsedPicture& picture, const RenderOptions& options,
                            const DisplayReady& displayReady = {},
                            const std::optional<ZoomRequest>& zoom = std::nullopt);

// The picture as the viewer's 24-bit bitmap, as `view` shows it at depth
// 24 (of a GIF file frame `lastFrame` composed over `backdrop`); `words` holds the
// 16-bit bitmap a 16-bit Targa file is repacked in. What was damaged goes
// to `damage`. An error text when it cannot be had.
std::string loadTrueColourPicture(const ParsedPicture& picture, Packing packing, TrueColourBitmap& words,
                                  TrueColourBitmap& bitmap, std::vector<std::string>& damage, std::size_t lastFrame = 0,
                                  const Backdrop& backdrop = {});

// What `ostrel info` prints of the picture, and what is wrong with it (the
// library decodes PCX data to check that it gives every line).
struct PictureReport {
    std::string text;
    std::string problem;
};
PictureReport describePicture(const ParsedPicture& picture);

}  // namespace ostrel
