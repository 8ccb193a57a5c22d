#include "session/render.h"

#include "session/background_fill.h"
#include "outputs/bmp_writer.h"
#include "session/colour_setup.h"
#include "session/render_session.h"
#include "session/shown_lines.h"
#include "session/zoom_window.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace ostrel {
namespace {

bool isEmpty(const GifFrame& f) { return f.width == 0 || f.height == 0; }

bool hasScreen(const GifFile& gif) { return gif.screenWidth > 0 && gif.screenHeight > 0; }

// A frame that starts right of or below the logical screen shows nothing.
bool isVisible(const GifFile& gif, const GifFrame& f) {
    if (isEmpty(f)) return false;
    return !hasScreen(gif) || (f.left < gif.screenWidth && f.top < gif.screenHeight);
}

// The area of the memory image and the window: the logical screen, widened
// so that no visible frame's lines run on into the next row (rows below the
// image are left out by the library, columns are not). Without a screen
// size, the area the frames cover.
Extent canvasExtent(const GifFile& gif, std::size_t lastFrame) {
    Extent e{gif.screenWidth, gif.screenHeight};
    for (std::size_t k = 0; k <= lastFrame && k < gif.frames.size(); ++k) {
        const GifFrame& f = gif.frames[k];
        if (!isVisible(gif, f)) continue;
        e.width = std::max<std::uint32_t>(e.width, std::uint32_t{f.left} + f.width);
        if (!hasScreen(gif)) e.height = std::max<std::uint32_t>(e.height, std::uint32_t{f.top} + f.height);
    }
    return e;
}

// What the outputs show: the logical screen, or the frames' area when the
// screen declares no size.
Extent shownExtent(const GifFile& gif, const Extent& canvas) {
    if (hasScreen(gif)) return {gif.screenWidth, gif.screenHeight};
    return canvas;
}

std::string frameName(std::size_t k) { return "frame " + std::to_string(k); }

class Renderer {
public:
    Renderer(Session& session, ColourSetup& colours, const Extent& canvas)
        : s_(session), colours_(colours), canvas_(canvas), painter_(session, colours, canvas) {}

    Canvas& canvas() { return painter_; }

    // One frame through the library; adds to `damage` what went wrong.
    void decodeFrame(int fd, const GifFile& gif, std::size_t k, Picture& picture) {
        std::vector<std::string>& damage = picture.damage;
        const GifFrame& f = gif.frames[k];
        if (!isVisible(gif, f)) return;  // no pixels to show
        colours_.load(frameColours(gif, f), f.width, backgroundIndex(gif));

        HBITMAP lineBitmap = 0;
        HDC lineDC = 0;
        if (colours_.depth() == 8 && s_.makeLineBitmap(f.width)) {
            lineBitmap = s_.lineBitmap();
            lineDC = s_.lineDC();
        }
        // noAlign keeps every line's full width in the memory image. At
        // depth 4 it also draws window lines from the even column at or left
        // of the frame's; the window origin puts an odd column back.
        const std::int16_t oddColumn = colours_.depth() == 4 ? static_cast<std::int16_t>(f.left & 1) : 0;
        XSETWINPARMS(1, lineBitmap, s_.dc(), lineDC, static_cast<std::int16_t>(f.height), oddColumn, 0, 0,
                     f.width);
        SETSCREENPARMS(static_cast<std::int16_t>(s_.stride()), static_cast<std::int16_t>(canvas_.height));
        SETMEMBUFF(3);
        PASSMEMDIBPTR(s_.dib());
        SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
        SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
        if (f.transparentIndex) {
            colours_.keepTransparentApart(*f.transparentIndex);
            SETTRANSCOLORIDX(colours_.transparencyMode(), *f.transparentIndex);
        } else {
            SETTRANSCOLORIDX(0, 0);
        }

        if (lseek(fd, static_cast<off_t>(f.dataOffset), SEEK_SET) < 0) {
            damage.push_back("cannot position the file on the data of " + frameName(k));
            return;
        }
        XDISKPARMS(static_cast<std::uint16_t>(fd), 0);
        const std::size_t firstEntry = damage.size();
        LineTally tally(s_.display());
        std::int32_t used = XDECOMPRESS(0, f.minCodeSize, static_cast<std::int16_t>(f.left),
                                        static_cast<std::int16_t>(f.top),
                                        static_cast<std::int16_t>(f.width),
                                        static_cast<std::int16_t>(f.height), f.interlaced ? 1 : 0);
        const std::uint32_t linesShown = tally.lines();

        // 16-colour lines are drawn at even widths only (the line header's
        // width is even, and noAlign rounds the width down); the last column
        // of an odd-width frame is drawn here from the memory image.
        if (isSixteenColourDepth(colours_.depth()) && (f.width & 1))
            painter_.repaint(f.left + f.width - 1u, f.top, 1, f.height, f.left);

        if (used == -1) {
            damage.push_back("decoding of " + frameName(k) + " was stopped by Escape");
            picture.stoppedByEscape = true;
        } else if (f.minCodeSize < 2 || f.minCodeSize > 8) {
            damage.push_back(frameName(k) + " has LZW code size " + std::to_string(f.minCodeSize) +
                             ", which cannot be decoded");
        } else if (f.dataTruncated) {
            damage.push_back("image data of " + frameName(k) + " is truncated");
        } else if (used < 0 || static_cast<std::uint64_t>(used) != f.dataLength) {
            damage.push_back("image data of " + frameName(k) + " is damaged: the decoder used " +
                             std::to_string(std::max<std::int32_t>(used, 0)) + " of " +
                             std::to_string(f.dataLength) + " bytes");
        }
        noteLinesShown(damage, firstEntry, k, linesShown, f.height);
    }

private:
    Session& s_;
    ColourSetup& colours_;
    Extent canvas_;
    Canvas painter_;
};

}  // namespace

std::string canvasLimitProblem(std::uint32_t width, std::uint32_t height) {
    if (width > MaxCanvasWidth || height > MaxCanvasHeight)
        return "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels (at most " + std::to_string(MaxCanvasWidth) + " x " + std::to_string(MaxCanvasHeight) + ")";
    const std::uint64_t memoryBytes = PackedDibHeadBytes + std::uint64_t{dibStride(width)} * height;
    if (memoryBytes > MaxMemoryImageBytes)
        return "picture too large to hold: " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels need a memory image of " + std::to_string(memoryBytes) +
               " bytes, and a memory block holds at most " + std::to_string(MaxMemoryImageBytes) +
               " (512 MiB: the 1064-byte head and rows rounded up to 4 bytes)";
    return {};
}

std::string checkRenderable(const GifFile& gif, const RenderOptions& options) {
    if (!isSupportedDepth(options.depth)) return "unsupported depth " + std::to_string(options.depth);
    if (gif.frames.empty()) {
        std::string text = "no image in the file";
        if (!gif.stoppedEarly.empty()) text += " (" + gif.stoppedEarly + ")";
        return text;
    }
    if (options.lastFrame >= gif.frames.size() && gif.moreFramesThanRead)
        return "frame " + std::to_string(options.lastFrame) + " requested, but the file has more than " +
               std::to_string(MaxGifFrames) + " frames and only the first " + std::to_string(gif.frames.size()) +
               " are read";
    if (options.lastFrame >= gif.frames.size()) {
        std::string text = "frame " + std::to_string(options.lastFrame) + " requested, but the file has " +
                           std::to_string(gif.frames.size()) +
                           (gif.frames.size() == 1 ? " frame" : " frames");
        if (!gif.stoppedEarly.empty()) text += " (" + gif.stoppedEarly + ")";
        return text;
    }
    for (std::size_t k = 0; k <= options.lastFrame; ++k) {
        const GifFrame& f = gif.frames[k];
        if (f.width > MaxLineWidth)
            return frameName(k) + " is " + std::to_string(f.width) + " pixels wide; at most " +
                   std::to_string(MaxLineWidth) + " can be decoded";
        // Rows travel as 16-bit integers, and interlaced rows are placed by
        // the end row.
        if (isVisible(gif, f) && std::uint32_t{f.top} + f.height > MaxCanvasHeight)
            return frameName(k) + " is too tall: it ends at row " + std::to_string(std::uint32_t{f.top} + f.height) +
                   ", at most " + std::to_string(MaxCanvasHeight) + " can be decoded";
    }
    Extent canvas = canvasExtent(gif, options.lastFrame);
    if (std::string problem = canvasLimitProblem(canvas.width, canvas.height); !problem.empty()) return problem;
    Extent shown = shownExtent(gif, canvas);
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

    Extent canvas = canvasExtent(gif, options.lastFrame);
    Extent shown = shownExtent(gif, canvas);
    // The canvas holds at least the shown area; an empty screen side leaves
    // it as large as the frames.
    canvas.width = std::max(canvas.width, shown.width);
    canvas.height = std::max(canvas.height, shown.height);

    Win16ResetKeyboard();  // only an Escape press during the decode stops it
    Session session;
    // A zoomed window goes on the same display, over the first.
    Extent display = canvas;
    if (zoom) display = {std::max(canvas.width, zoom->width), std::max(canvas.height, zoom->height)};
    if (!session.open(displayBits(options.depth), canvas, display, outcome.error)) return outcome;

    ColourSetup colours(options.depth, session.dc(), session.display());
    Renderer renderer(session, colours, canvas);

    // The screen starts in the background colour, which the global table gives.
    colours.load(frameColours(gif, GifFrame{}), static_cast<std::int32_t>(canvas.width), backgroundIndex(gif));
    renderer.canvas().fill(colours.storedValue(backgroundIndex(gif)));
    paintBackground(session, options.depth, canvas, backgroundIndex(gif));

    if (displayReady) displayReady(session.display());
    Picture picture;
    for (std::size_t k = 0; k <= options.lastFrame && !picture.stoppedByEscape; ++k)
        renderer.decodeFrame(fd, gif, k, picture);
    renderer.canvas().writeHead();

    outcome.error = renderer.canvas().takePicture(shown, picture);
    if (!outcome.error.empty()) return outcome;
    if (zoom) {
        outcome.error = zoomWindow(session, options.depth, shown, *zoom, picture.zoomRgb);
        if (!outcome.error.empty()) return outcome;
    }
    outcome.picture = std::move(picture);
    return outcome;
}

}  // namespace ostrel
