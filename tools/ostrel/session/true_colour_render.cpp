/*
 * Draws a 24-bit bitmap on a session's window and gathers what the outputs need into one picture.
 * The options are checked first, then the display is opened and announced through the callback,
 * the rows are drawn, and the window is read back as RGB. A zoom comes last because it takes its
 * source from that drawn window. The picture is moved into the outcome only after the last step
 * has succeeded, so a failure leaves just the error text.
 */
#include "session/true_colour_render.h"

#include "session/colour_setup.h"
#include "session/render_session.h"
#include "session/zoom_window.h"

#include <win16/win16.h>

#include <algorithm>
#include <cstring>

namespace ostrel {

RenderOutcome renderTrueColour(const TrueColourBitmap& bitmap24, const TrueColourBitmap* held,
                               const RenderOptions& options, const DisplayReady& displayReady,
                               const std::optional<ZoomRequest>& zoom) {
    RenderOutcome outcome;
    if (!isSupportedDepth(options.depth)) {
        outcome.error = "unsupported depth " + std::to_string(options.depth);
        return outcome;
    }
    if (options.lastFrame > 0) {
        outcome.error = "frame " + std::to_string(options.lastFrame) + " requested, but the file has 1 frame";
        return outcome;
    }
    const Extent canvas{bitmap24.width(), bitmap24.height()};
    Extent display = canvas;
    // The display has to hold both the canvas and the zoomed window, so each side takes the
    // larger: a 320 x 200 canvas zoomed to 640 x 100 gets a 640 x 200 display.
    if (zoom) display = {std::max(canvas.width, zoom->width), std::max(canvas.height, zoom->height)};
    Win16ResetKeyboard();
    Session session;
    if (!session.openDisplay(displayBits(options.depth), canvas, display, outcome.error)) return outcome;
    if (displayReady) displayReady(session.display());

    BITMAPINFO info{};
    std::memcpy(&info.bmiHeader, bitmap24.packed().data(), RowBitmapHeadBytes);
    // The rows are given from the bottom one up, as they lie in the bitmap, with all of them in a
    // single call.
    if (!SetDIBitsToDevice(session.dc(), 0, 0, static_cast<std::int16_t>(canvas.width),
                           static_cast<std::int16_t>(canvas.height), 0, 0, 0, static_cast<std::uint16_t>(canvas.height),
                           bitmap24.row(0), &info, DIB_RGB_COLORS)) {
        outcome.error = "cannot draw the picture on the window";
        return outcome;
    }
    Picture picture;
    picture.width = canvas.width;
    picture.height = canvas.height;
    picture.windowRgb.assign(std::size_t{3} * canvas.width * canvas.height, 0);
    if (!Win16SnapshotWindow(session.window(), picture.windowRgb.data(),
                             static_cast<std::uint32_t>(picture.windowRgb.size()))) {
        outcome.error = "cannot read the window's pixels";
        return outcome;
    }
    const std::span<const std::uint8_t> kept = (held ? *held : bitmap24).packed();
    picture.memoryImage.assign(kept.begin(), kept.end());
    picture.memoryHeadBytes = RowBitmapHeadBytes;
    // A resize starts from the 24-bit bitmap: the held one, unless that is
    // the 16-bit one.
    if (held) picture.trueColourDib.assign(bitmap24.packed().begin(), bitmap24.packed().end());
    if (zoom) {
        outcome.error = zoomWindow(session, options.depth, canvas, *zoom, picture.zoomRgb);
        if (!outcome.error.empty()) return outcome;
    }
    outcome.picture = std::move(picture);
    return outcome;
}

}  // namespace ostrel
