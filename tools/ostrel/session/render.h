// The viewer's decode-and-render path: a memory image and a window on a
// stand-in display, the colour and output set-up in the library's calling
// order, and one XDECOMPRESS per frame straight from the open file.
#pragma once

#include "base/pixel_packing.h"
#include "picture/backdrop.h"
#include "readers/gif_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// Limits of what is decoded and held.
constexpr std::uint32_t MaxLineWidth = 6148;      // the library's line buffer
constexpr std::uint32_t MaxCanvasWidth = 32764;   // row bytes travel as a 16-bit integer
constexpr std::uint32_t MaxCanvasHeight = 32767;  // rows travel as a 16-bit integer
// The memory image is one memory block, and a block holds at most what the
// stand-in's 8192 selectors of 64 KiB tile, 512 MiB: the 1064-byte head and
// the rows, each rounded up to a multiple of 4 bytes.
constexpr std::uint64_t MaxMemoryImageBytes = std::uint64_t{512} << 20;

// The capacities of the library's column and row maps bound a zoom.
constexpr std::uint32_t MaxZoomWidth = 8320;
constexpr std::uint32_t MaxZoomHeight = 4096;

// The picture shown again on a window of another size, resized by the library.
struct ZoomRequest {
    std::uint32_t width = 0, height = 0;  // 1 to MaxZoomWidth, 1 to MaxZoomHeight
    bool viaFile = false;                 // rows from a raw file written with XWRITEFILE
};

struct RenderOptions {
    int depth = 24;                     // 24, 16, 8, 3, 4 or 5
    std::size_t lastFrame = 0;          // frames 0 to lastFrame are decoded in order
    Packing packing = Packing::Rgb555;  // of 16-bit Targa words
    Backdrop backdrop;                  // what the window shows where the picture is transparent
    // Whether the picture is kept at full colour too (Picture::pictureRgba,
    // and a composed GIF's trueColourDib): a resize or --picture needs them,
    // the window and the memory image do not.
    bool fullColour = true;
};

// Called with the stand-in display once it shows the background, before the
// first frame is decoded (to show it on the desktop).
using DisplayReady = std::function<void(std::uint16_t display)>;

struct Picture {
    std::uint32_t width = 0, height = 0;  // the logical screen
    std::vector<std::uint8_t> windowRgb;  // the window's pixels, top row first
    // What the viewer holds the picture in: the packed 256-colour bitmap
    // (a 1064-byte head), or for a picture held at full colour its own
    // 24-bit or 16-bit bitmap (a 40-byte head).
    std::vector<std::uint8_t> memoryImage;
    std::uint32_t memoryHeadBytes = 1064;
    // The 24-bit bitmap (40-byte head, rows bottom-up) a resize starts
    // from, when it is not the memory image itself: a 24-bit PCX file's
    // decoded rows, a 16-bit Targa file's expanded words; empty otherwise.
    std::vector<std::uint8_t> trueColourDib;
    // How the report names what was shown: "frame 0", "frames 0 to 3",
    // "Targa 24-bit run-length,".
    std::string shownAs;
    // The picture at full colour with its transparency: RGBA, top row
    // first; empty where the format has no such picture.
    std::vector<std::uint8_t> pictureRgba;
    std::vector<std::string> damage;    // frames whose data did not decode whole
    std::vector<std::uint8_t> zoomRgb;  // with a zoom: the zoomed window's pixels
    bool stoppedByEscape = false;       // no frame after the one stopped was decoded
};

struct RenderOutcome {
    std::optional<Picture> picture;
    std::string error;  // why nothing could be shown
};

// Why a picture of this size cannot be held (its canvas beyond the 16-bit
// limits, or its memory image beyond one memory block), in a message that
// names the limit; empty when it fits. Checked before anything is allocated.
std::string canvasLimitProblem(std::uint32_t width, std::uint32_t height);

// Checks the limits without touching the stand-in; empty when fine.
std::string checkRenderable(const GifFile& gif, const RenderOptions& options);

// `fd` is the open GIF file (a DOS handle of the stand-in), `gif` its
// structure as read from the same bytes.
// With a zoom, the picture is then resized onto a window of that size too.
RenderOutcome renderGif(int fd, const GifFile& gif, const RenderOptions& options, const DisplayReady& displayReady = {},
                        const std::optional<ZoomRequest>& zoom = std::nullopt);

}  // namespace ostrel
