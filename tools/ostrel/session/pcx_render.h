// A PCX image shown the way the viewer shows it: the scan lines expanded by
// the library, palette images through the memory image at every display
// depth, 24-bit images straight onto true- and high-colour windows and
// reduced to the nearest colours of a fixed palette elsewhere.
#pragma once

#include "readers/pcx_file.h"
#include "session/render.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace ostrel {

// Checks the limits without touching the stand-in; empty when fine.
std::string checkPcxRenderable(const PcxFile& pcx, const RenderOptions& options);

// `fd` is the open PCX file (a DOS handle of the stand-in), `pcx` its header
// as read from the same bytes. Damaged or truncated data is shown as far as
// it goes and named in the picture's damage.
RenderOutcome renderPcx(int fd, const PcxFile& pcx, const RenderOptions& options, const DisplayReady& displayReady = {},
                        const std::optional<ZoomRequest>& zoom = std::nullopt);

// The damage of a decode that stopped early or ran into the palette; empty
// when the data gave the whole image.
std::string pcxDataDamage(const PcxFile& pcx, std::uint32_t linesDecoded, std::uint64_t codedBytesUsed);

// The whole file's bytes, read as a PCX file and shown from `fd`.
RenderOutcome renderPcxFile(int fd, std::span<const std::uint8_t> bytes, const RenderOptions& options,
                            const DisplayReady& displayReady = {});

// What `ostrel info` says of a PCX file: the header's description (empty
// when the header cannot be read) and what is wrong with it, the image data
// decoded through the library to check that it gives every line.
struct PcxReport {
    std::string text;
    std::string problem;
};
PcxReport readPcxInfo(int fd, std::span<const std::uint8_t> bytes);

}  // namespace ostrel
