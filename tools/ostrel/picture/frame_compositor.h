// GIF frames composed as browsers compose them: the canvas is the logical
// screen in RGBA, transparent at first; each frame's pixels are clipped to
// it and drawn through the frame's own colour table, its transparent entry
// leaving what lies beneath. After a frame, disposal 2 clears its rectangle
// to transparent and disposal 3 puts back what the rectangle held before
// the frame; every other disposal keeps the frame. The file's background
// index plays no part, as browsers ignore it.
//
// Pure code: pixels in, pixels out. Frames are drawn in file order, one
// draw() each; the canvas then shows that frame, before its own disposal,
// which the next draw() applies first. Only disposal 3 keeps a copy, of the
// frame's rectangle, so the cost of a frame is that of its rectangle. The
// canvas's planes are made when first asked for: a picture the viewer shows
// straight from the library never needs them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel {

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    bool operator==(const Rgba&) const = default;
};

// A rectangle of the canvas, already clipped to it.
struct CanvasRect {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    bool empty() const { return width == 0 || height == 0; }
};

// The smallest rectangle holding both.
CanvasRect unite(const CanvasRect& a, const CanvasRect& b);

// The colours of one frame: 256 entries, those past the file's table black.
using FrameColours = std::array<Rgba, 256>;

struct FrameImage {
    // Where the frame lies on the logical screen, as the file gives it; the
    // part outside the canvas is dropped.
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    // width x height colour indices, top row first; a shorter span leaves
    // the missing pixels transparent.
    std::span<const std::uint8_t> indices;
    // Rows that hold no decoded pixels (the data ended before them): one
    // flag a row, nonzero for a row that was decoded; empty for all rows.
    std::span<const std::uint8_t> rowsDecoded;
    const FrameColours* colours = nullptr;  // null: every index black
    std::optional<std::uint8_t> transparentIndex;
    std::uint8_t disposal = 0;  // 0 to 7, as the graphic control extension gives it
    // Who gave the colours (the caller's name for the table); kept for each
    // pixel drawn, so that a pixel can be traced back to its entry.
    std::uint32_t tableId = 0;
};

class FrameCompositor {
public:
    // A canvas of width x height, all transparent.
    FrameCompositor(std::uint32_t width, std::uint32_t height);

    // Applies the disposal of the frame drawn last, then draws `frame`.
    // Returns the part of the canvas that changed (the last frame's disposed
    // rectangle and this frame's, united); nothing outside it changed.
    CanvasRect draw(const FrameImage& frame);

    // Back to the empty canvas, as before frame 0.
    void reset();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // width x height pixels, top row first.
    std::span<const Rgba> pixels() const { return made().pixels_; }
    const Rgba& at(std::uint32_t x, std::uint32_t y) const { return pixels()[std::size_t{width_} * y + x]; }
    // The colour index and table that gave the pixel at (x, y); meaningful
    // only where the pixel is opaque.
    std::uint8_t indexAt(std::uint32_t x, std::uint32_t y) const { return indices()[std::size_t{width_} * y + x]; }
    std::uint32_t tableAt(std::uint32_t x, std::uint32_t y) const { return tables()[std::size_t{width_} * y + x]; }
    // The same for every pixel, in the order of pixels().
    std::span<const std::uint8_t> indices() const { return made().indices_; }
    std::span<const std::uint32_t> tables() const { return made().tables_; }

    // The frame's rectangle clipped to the canvas.
    CanvasRect clip(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) const;

private:
    CanvasRect dispose();
    // The planes, made all transparent the first time they are wanted
    // (which changes nothing a caller can see, hence const).
    const FrameCompositor& made() const;

    std::uint32_t width_, height_;
    mutable std::vector<Rgba> pixels_;
    mutable std::vector<std::uint8_t> indices_;
    mutable std::vector<std::uint32_t> tables_;

    // What the frame drawn last asks for once the next one comes.
    std::uint8_t pendingDisposal_ = 0;
    CanvasRect pendingRect_;
    // With disposal 3: the pixels under that rectangle before the frame.
    std::vector<Rgba> savedPixels_;
    std::vector<std::uint8_t> savedIndices_;
    std::vector<std::uint32_t> savedTables_;
};

}  // namespace ostrel
