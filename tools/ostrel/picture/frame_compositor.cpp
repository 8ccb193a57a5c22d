/*
 * Builds up the canvas of an animation frame by frame, keeping for each pixel its colour, its
 * index and the id of the table it came from. Each `draw` first applies the disposal left pending
 * by the frame before, then saves the area if its own disposal will need it, and paints last.
 * Frames must therefore be drawn in order, with `reset` before starting again. The rectangles
 * returned bound what may have changed.
 */
#include "picture/frame_compositor.h"

#include <algorithm>

namespace ostrel {

// An empty box is skipped so that its position cannot stretch the result. Otherwise {2, 3, 4, 5}
// and {10, 1, 2, 2} span 2 to 12 across and 1 to 8 down, giving {2, 1, 10, 7}.
CanvasRect unite(const CanvasRect& a, const CanvasRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const std::uint32_t left = std::min(a.left, b.left), top = std::min(a.top, b.top);
    const std::uint32_t right = std::max(a.left + a.width, b.left + b.width);
    const std::uint32_t bottom = std::max(a.top + a.height, b.top + b.height);
    return {left, top, right - left, bottom - top};
}

FrameCompositor::FrameCompositor(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}

// Allocates the three canvas planes on first need, all transparent, so a compositor that is never
// drawn on costs little. Later calls find the size right and leave the contents alone.
const FrameCompositor& FrameCompositor::made() const {
    const std::size_t count = std::size_t{width_} * height_;
    if (pixels_.size() != count) {
        pixels_.assign(count, Rgba{});
        indices_.assign(count, 0);
        tables_.assign(count, 0);
    }
    return *this;
}

void FrameCompositor::reset() {
    // The pending disposal belongs to the old sequence; left in place, it would alter the cleared
    // canvas at the next draw.
    pendingDisposal_ = 0;
    pendingRect_ = {};
    if (pixels_.empty()) return;  // not made yet: all transparent when it is
    std::fill(pixels_.begin(), pixels_.end(), Rgba{});
    std::fill(indices_.begin(), indices_.end(), 0);
    std::fill(tables_.begin(), tables_.end(), 0);
}

CanvasRect FrameCompositor::clip(std::uint32_t left, std::uint32_t top, std::uint32_t width,
                                 std::uint32_t height) const {
    // Past this test left and top lie inside the canvas, so the subtractions below cannot go
    // negative. On a canvas 100 wide, a frame at 90 with width 20 is cut to width 10.
    if (left >= width_ || top >= height_) return {};
    // 64-bit sums: a frame's far edge may lie beyond any 32-bit canvas.
    const auto right = std::min<std::uint64_t>(std::uint64_t{left} + width, width_);
    const auto bottom = std::min<std::uint64_t>(std::uint64_t{top} + height, height_);
    return {left, top, static_cast<std::uint32_t>(right - left), static_cast<std::uint32_t>(bottom - top)};
}

// Applies the last frame's disposal and returns the area it touched. The pending state is taken
// and cleared first, so one frame is never disposed of twice.
CanvasRect FrameCompositor::dispose() {
    const CanvasRect r = pendingRect_;
    const std::uint8_t disposal = pendingDisposal_;
    pendingDisposal_ = 0;
    pendingRect_ = {};
    // Only 2 (clear to transparent) and 3 (put back what was there before) change the canvas; with
    // other values the frame stays as drawn.
    if (r.empty() || (disposal != 2 && disposal != 3)) return {};
    made();
    for (std::uint32_t y = 0; y < r.height; ++y) {
        const std::size_t at = std::size_t{width_} * (r.top + y) + r.left;
        if (disposal == 2) {
            std::fill_n(pixels_.begin() + static_cast<std::ptrdiff_t>(at), r.width, Rgba{});
            continue;
        }
        // The saved planes are packed to the rectangle's width, not the canvas's, so they need an
        // offset of their own. They were filled by `draw` for this same rectangle.
        const std::size_t from = std::size_t{r.width} * y;
        std::copy_n(savedPixels_.begin() + static_cast<std::ptrdiff_t>(from), r.width,
                    pixels_.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy_n(savedIndices_.begin() + static_cast<std::ptrdiff_t>(from), r.width,
                    indices_.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy_n(savedTables_.begin() + static_cast<std::ptrdiff_t>(from), r.width,
                    tables_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return r;
}

CanvasRect FrameCompositor::draw(const FrameImage& frame) {
    const CanvasRect disposed = dispose();
    const CanvasRect r = clip(frame.left, frame.top, frame.width, frame.height);
    // Recorded even when the frame lies wholly off the canvas; the empty rectangle then makes the
    // next disposal do nothing.
    pendingDisposal_ = frame.disposal;
    pendingRect_ = r;
    if (r.empty()) return disposed;
    made();

    // The copy must be taken after the earlier frame's disposal and before any painting, or
    // disposal 3 would bring back the wrong picture.
    if (frame.disposal == 3) {
        const std::size_t count = std::size_t{r.width} * r.height;
        savedPixels_.resize(count);
        savedIndices_.resize(count);
        savedTables_.resize(count);
        for (std::uint32_t y = 0; y < r.height; ++y) {
            const std::size_t at = std::size_t{width_} * (r.top + y) + r.left;
            const std::size_t to = std::size_t{r.width} * y;
            std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(at), r.width,
                        savedPixels_.begin() + static_cast<std::ptrdiff_t>(to));
            std::copy_n(indices_.begin() + static_cast<std::ptrdiff_t>(at), r.width,
                        savedIndices_.begin() + static_cast<std::ptrdiff_t>(to));
            std::copy_n(tables_.begin() + static_cast<std::ptrdiff_t>(at), r.width,
                        savedTables_.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }

    // A frame without a colour table is painted in opaque black, though its true indices are still
    // recorded.
    static const FrameColours black = [] {
        FrameColours c;
        c.fill(Rgba{0, 0, 0, 255});
        return c;
    }();
    const FrameColours& colours = frame.colours ? *frame.colours : black;
    // Kept apart from `key`, whose fallback of 0 is also a valid index: without a transparent
    // index, pixels of index 0 must be drawn.
    const bool keyed = frame.transparentIndex.has_value();
    const std::uint8_t key = frame.transparentIndex.value_or(0);
    const std::size_t have = frame.indices.size();
    for (std::uint32_t y = 0; y < r.height; ++y) {
        const std::uint32_t frameRow = r.top - frame.top + y;
        // Rows marked as not decoded leave the canvas showing what was there; rows beyond the end
        // of the marks count as decoded.
        if (frameRow < frame.rowsDecoded.size() && !frame.rowsDecoded[frameRow]) continue;
        // Rows are stepped by the frame's full width even when its right side is clipped away.
        const std::size_t src = std::size_t{frame.width} * frameRow;
        if (src >= have) break;
        // Index data may stop in mid-row: with a width of 10 and 25 indices, row 2 starts at 20
        // and only 5 pixels are drawn.
        const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(r.width, have - src));
        const std::size_t at = std::size_t{width_} * (r.top + y) + r.left;
        const std::uint8_t* in = frame.indices.data() + src;
        for (std::uint32_t x = 0; x < count; ++x) {
            const std::uint8_t v = in[x];
            // A transparent pixel leaves all three planes alone, so the index and table id there
            // still describe the earlier frame's pixel.
            if (keyed && v == key) continue;
            Rgba c = colours[v];
            // Drawn pixels are opaque whatever alpha the table holds; a transparent one comes only
            // from the key or from a cleared canvas.
            c.alpha = 255;
            pixels_[at + x] = c;
            indices_[at + x] = v;
            tables_[at + x] = frame.tableId;
        }
    }
    // Covers both the area restored and the area drawn, so a viewer repainting just this rectangle
    // also removes the old frame's traces.
    return unite(disposed, r);
}

}  // namespace ostrel
