/*
 * Checks whether a GIF can be decoded and held, then plays its frames onto a window and hands back
 * the picture. The checks use only the parsed structure and the options, so a refused file costs
 * no window or memory image. After them GifPlayback does the work: it is built, the caller is told
 * the display is ready, frames are advanced until none is left, and the picture is taken. A zoom
 * comes last, from the same session. Every failure travels as an error text, with no picture
 * beside it.
 */
#include "session/render.h"

#include "outputs/bmp_writer.h"
#include "readers/raster_image.h"
#include "session/colour_setup.h"
#include "session/gif_playback.h"
#include "session/zoom_window.h"

#include <win16/win16.h>

#include <algorithm>

namespace ostrel {
namespace {

std::string frameName(std::size_t k) { return "frame " + std::to_string(k); }

}  // namespace

std::string canvasLimitProblem(std::uint32_t width, std::uint32_t height) {
    // The order decides which limit the message names. 32764 x 32767 passes the side test but
    // needs over 1 GiB and fails on memory; 10000 x 10000 fits the memory block but has 100000000
    // pixels, above the 67108864 allowed for composing.
    if (width > MaxCanvasWidth || height > MaxCanvasHeight)
        return "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels (at most " + std::to_string(MaxCanvasWidth) + " x " + std::to_string(MaxCanvasHeight) + ")";
    const std::uint64_t memoryBytes = PackedDibHeadBytes + std::uint64_t{dibStride(width)} * height;
    if (memoryBytes > MaxMemoryImageBytes)
        return "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels need a memory image of " + std::to_string(memoryBytes) +
               " bytes, and a memory block holds at most " + std::to_string(MaxMemoryImageBytes) +
               " (512 MiB: the 1064-byte head and rows rounded up to 4 bytes)";
    // Frames are composed at full colour, four bytes a pixel, beside the
    // memory image and the window: as large a picture as any reader takes.
    if (std::uint64_t{width} * height > MaxRasterPixels)
        return "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels, and a composed picture holds at most " + std::to_string(MaxRasterPixels) + " (8192 x 8192)";
    return {};
}

std::string checkRenderable(const GifFile& gif, const RenderOptions& options) {
    if (!isSupportedDepth(options.depth)) return "unsupported depth " + std::to_string(options.depth);
    if (gif.frames.empty()) {
        std::string text = "no image in the file";
        if (!gif.stoppedEarly.empty()) text += " (" + gif.stoppedEarly + ")";
        return text;
    }
    // Told apart from the next case because the count of frames read is here not the count in the
    // file.
    if (options.lastFrame >= gif.frames.size() && gif.moreFramesThanRead)
        return "frame " + std::to_string(options.lastFrame) + " requested, but the file has more than " +
               std::to_string(MaxGifFrames) + " frames and only the first " + std::to_string(gif.frames.size()) +
               " are read";
    // Frames are numbered from 0, so in a file of 3 frames the last valid request is 2. Past this
    // test the loop below can index up to lastFrame.
    if (options.lastFrame >= gif.frames.size()) {
        std::string text = "frame " + std::to_string(options.lastFrame) + " requested, but the file has " +
                           std::to_string(gif.frames.size()) + (gif.frames.size() == 1 ? " frame" : " frames");
        if (!gif.stoppedEarly.empty()) text += " (" + gif.stoppedEarly + ")";
        return text;
    }
    // Earlier frames are checked too, since they are decoded on the way to the last. The width
    // limit holds even for a frame that is not visible, the height limit only for visible ones.
    for (std::size_t k = 0; k <= options.lastFrame; ++k) {
        const GifFrame& f = gif.frames[k];
        if (f.width > MaxLineWidth)
            return frameName(k) + " is " + std::to_string(f.width) + " pixels wide; at most " +
                   std::to_string(MaxLineWidth) + " can be decoded";
        // Rows travel as 16-bit integers, and interlaced rows are placed by
        // the end row.
        if (isVisibleFrame(gif, f) && std::uint32_t{f.top} + f.height > MaxCanvasHeight)
            return frameName(k) + " is too tall: it ends at row " + std::to_string(std::uint32_t{f.top} + f.height) +
                   ", at most " + std::to_string(MaxCanvasHeight) + " can be decoded";
    }
    Extent canvas = gifCanvasExtent(gif, options.lastFrame);
    if (std::string problem = canvasLimitProblem(canvas.width, canvas.height); !problem.empty()) return problem;
    Extent shown = gifShownExtent(gif, canvas);
    // A side of zero would leave a window without pixels, so it is refused here.
    if (shown.width == 0 || shown.height == 0)
        return "nothing to show: the logical screen is " + std::to_string(gif.screenWidth) + " x " +
               std::to_string(gif.screenHeight) + " and the frames hold no pixels";
    return {};
}

RenderOutcome renderGif(int fd, const GifFile& gif, const RenderOptions& options, const DisplayReady& displayReady,
                        const std::optional<ZoomRequest>& zoom) {
    RenderOutcome outcome;
    outcome.error = checkRenderable(gif, options);
    if (!outcome.error.empty()) return outcome;

    Win16ResetKeyboard();  // only an Escape press during the decode stops it
    // A zoomed window goes on the same display, over the first.
    const Extent display = zoom ? Extent{zoom->width, zoom->height} : Extent{};
    GifPlayback playback(fd, gif, options.depth, options.backdrop, options.lastFrame, display,
                         static_cast<bool>(displayReady));
    if (!playback.error().empty()) {
        outcome.error = playback.error();
        return outcome;
    }
    // An empty function must not be called, hence the test. The call sits after the playback's
    // error check and before the first advance, so the display exists but no frame is on it.
    if (displayReady) displayReady(playback.session().display());
    while (playback.advance()) {}
    Picture picture;
    outcome.error = playback.takePicture(picture, options.fullColour);
    if (!outcome.error.empty()) return outcome;
    // The picture has been taken by now, and the zoom adds only its own pixels to it.
    if (zoom) {
        outcome.error = zoomWindow(playback.session(), options.depth, playback.shown(), *zoom, picture.zoomRgb);
        if (!outcome.error.empty()) return outcome;
    }
    // Set only here, so a failed zoom gives an error and no picture, even though the decode went
    // well.
    outcome.picture = std::move(picture);
    return outcome;
}

}  // namespace ostrel
