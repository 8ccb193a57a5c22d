// How the memory image and the window follow the composed canvas.
//
// Each frame is decoded by the library into the memory image and onto the
// window, with the library's transparency off (and at 256 colours without
// the hot-spot mapping), so that the frame's rectangle of the memory image
// holds the frame's own colour indices. The viewer reads them back, draws
// the frame on its canvas, and then puts what changed (the frame's
// rectangle and the rectangle the last frame disposed of) back on both:
// - the window shows the canvas over the backdrop: exactly at 24 bits, in
//   5-6-5 at 16 bits, as the nearest colours of the system palette at 256
//   colours and through the 16-colour dither of the colour table loaded;
// - the memory image holds, for each pixel, the entry of the colour table
//   loaded (the frame's) that the pixel came from, or the nearest entry
//   when its colour came from another table or from the backdrop; at 256
//   colours, as always, the system-palette slot it is shown in.
// At 256 colours a frame whose colours needed a new palette changes what
// every slot shows, so the whole canvas is put back. Once the last frame
// is drawn the whole memory image is rewritten in the last frame's table,
// the table its head holds; the window keeps every pixel as last drawn.
#pragma once

#include "picture/backdrop.h"
#include "picture/frame_compositor.h"
#include "session/colour_setup.h"
#include "session/render_session.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ostrel {

class ComposedWindow {
public:
    ComposedWindow(Canvas& painter, const FrameCompositor& compositor, const Backdrop& backdrop)
        : painter_(painter), compositor_(compositor), backdrop_(backdrop) {}

    // The colour table the library has loaded now, under the compositor's
    // name for it.
    void tableLoaded(std::uint32_t tableId);

    // Puts the rectangle of the canvas back on the window and the memory
    // image.
    void show(const CanvasRect& rect);

    // Rewrites the whole memory image in the table loaded last.
    void finish();

private:
    std::uint8_t nearest(const Rgba& colour);
    void writeMemory(const CanvasRect& rect);
    void drawTrueColour(const CanvasRect& rect);

    Canvas& painter_;
    const FrameCompositor& compositor_;
    const Backdrop backdrop_;  // a copy: the caller's may be gone
    std::uint32_t loadedId_ = 0;
    // The colours a memory image value stands for now, and the nearest
    // value found for each colour asked for since they were loaded.
    std::array<Rgb, 256> values_{};
    std::array<bool, 256> usable_{};
    std::unordered_map<std::uint32_t, std::uint8_t> nearest_;
};

}  // namespace ostrel
