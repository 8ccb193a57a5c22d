// The frame compositor under hostile frames: rectangles anywhere in 16-bit
// space, short index data, missing rows, every disposal value, and against
// a plain model of the rules that redraws the canvas from nothing. Also
// checks that nothing outside the rectangle draw() reports has changed.
#include "picture/frame_compositor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Hands the fuzzer's input out piece by piece without owning it. Past the end every read gives 0,
// so a short input still describes a complete case and no caller has to check before reading.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | byte() << 8); }
    // Cannot wrap below zero, since byte() stops advancing at the end.
    std::size_t left() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

// One frame as the model keeps it. A row is skipped when its entry in rows is 0, while a row with
// no entry counts as decoded; transparent is -1 when no index is see-through.
struct ModelFrame {
    std::uint32_t left, top, width, height;
    std::vector<std::uint8_t> indices, rows;
    int transparent;
    std::uint8_t disposal;
    std::uint32_t table;
};

// Redraws frames 0 to last from an empty canvas, pixel by pixel.
std::vector<ostrel::Rgba> model(std::uint32_t w, std::uint32_t h, const std::vector<ModelFrame>& frames,
                                const std::vector<ostrel::FrameColours>& tables) {
    // The canvas starts fully zeroed, and before holds the picture that disposal 3 goes back to.
    std::vector<ostrel::Rgba> canvas(std::size_t{w} * h), before;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        // A frame's disposal takes effect only when the next one is drawn, so the last frame's
        // disposal never shows in the result.
        if (k > 0) {
            const ModelFrame& p = frames[k - 1];
            if (p.disposal == 2) {
                for (std::uint64_t y = p.top; y < std::uint64_t{p.top} + p.height && y < h; ++y)
                    for (std::uint64_t x = p.left; x < std::uint64_t{p.left} + p.width && x < w; ++x)
                        canvas[y * w + x] = {};
            } else if (p.disposal == 3) {
                canvas = before;
            }
        }
        const ModelFrame& f = frames[k];
        // Saved after the previous frame's disposal and before this frame's pixels, or the restore
        // would bring back the wrong picture.
        if (f.disposal == 3) before = canvas;
        // Only the part that can reach the canvas is walked.
        const std::uint32_t rows = f.top >= h ? 0 : std::min(f.height, h - f.top);
        // The test against w comes first because w - f.left is unsigned and would wrap. With w 10,
        // left 8 and width 5, two columns remain.
        const std::uint32_t columns = f.left >= w ? 0 : std::min(f.width, w - f.left);
        for (std::uint32_t y = 0; y < rows; ++y) {
            if (y < f.rows.size() && !f.rows[y]) continue;
            for (std::uint32_t x = 0; x < columns; ++x) {
                const std::uint64_t sx = std::uint64_t{f.left} + x, sy = std::uint64_t{f.top} + y;
                // Steps by the frame's full width, not the clipped columns: at width 5, row 1,
                // column 1 is index 6 even when only two columns are visible.
                const std::size_t i = std::size_t{f.width} * y + x;
                // Index data that ends early leaves the remaining pixels as they were.
                if (sx >= w || sy >= h || i >= f.indices.size()) continue;
                if (f.transparent >= 0 && f.indices[i] == f.transparent) continue;
                ostrel::Rgba c = tables[f.table][f.indices[i]];
                c.alpha = 255;
                canvas[sy * w + sx] = c;
            }
        }
    }
    return canvas;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const std::uint32_t w = 1 + in.byte() % 48, h = 1 + in.byte() % 48;
    std::vector<ostrel::FrameColours> tables(1 + in.byte() % 3);
    // The tables differ only in red, by their seed, so equal seeds give equal tables.
    for (auto& t : tables) {
        const std::uint8_t seed = in.byte();
        for (int i = 0; i < 256; ++i)
            t[i] = {static_cast<std::uint8_t>(i * 7 + seed), static_cast<std::uint8_t>(i),
                    static_cast<std::uint8_t>(255 - i), 255};
    }
    ostrel::FrameCompositor compositor(w, h);
    std::vector<ModelFrame> frames;
    for (int k = 0; k < 12 && !in.empty(); ++k) {
        ModelFrame f;
        const std::uint8_t shape = in.byte();
        // Mostly near the canvas, sometimes anywhere a GIF can put a frame.
        if (shape & 0x80) {
            f.left = in.word();
            f.top = in.word();
            f.width = in.word();
            f.height = in.word();
        } else {
            // Positions and sizes of 0 to 63 against a canvas of 1 to 48 give frames that are
            // empty, cut off or wholly outside.
            f.left = in.byte() % 64;
            f.top = in.byte() % 64;
            f.width = in.byte() % 64;
            f.height = in.byte() % 64;
        }
        f.disposal = in.byte() & 7;
        f.transparent = (shape & 0x40) ? in.byte() : -1;
        f.table = in.byte() % tables.size();
        // Capped at 4096 indices so a huge frame stays cheap; near frames need at most 63 * 63 =
        // 3969 and are never cut by it.
        const std::size_t wanted = std::min<std::size_t>(std::size_t{f.width} * f.height, 64 * 64);
        const std::size_t have = (shape & 0x20) ? std::min(wanted, in.left()) : wanted;
        // Only indices 0 to 7 occur, so a transparent value of 8 or more matches nothing.
        for (std::size_t i = 0; i < have; ++i) f.indices.push_back(in.byte() % 8);
        if (shape & 0x10)
            for (std::uint32_t y = 0; y < std::min<std::uint32_t>(f.height, 64); ++y) f.rows.push_back(in.byte() & 1);

        // Copied before draw(), which also carries out the previous frame's disposal; the reported
        // rectangle must cover that change too.
        const std::vector<ostrel::Rgba> before(compositor.pixels().begin(), compositor.pixels().end());
        ostrel::FrameImage image;
        image.left = f.left;
        image.top = f.top;
        image.width = f.width;
        image.height = f.height;
        image.indices = f.indices;
        image.rowsDecoded = f.rows;
        image.colours = &tables[f.table];
        if (f.transparent >= 0) image.transparentIndex = static_cast<std::uint8_t>(f.transparent);
        image.disposal = f.disposal;
        image.tableId = f.table;
        const ostrel::CanvasRect changed = compositor.draw(image);
        frames.push_back(std::move(f));

        if (!changed.empty() && (changed.left + changed.width > w || changed.top + changed.height > h)) std::abort();
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const bool inside = x >= changed.left && x < changed.left + changed.width && y >= changed.top &&
                                    y < changed.top + changed.height;
                if (!inside && !(compositor.at(x, y) == before[std::size_t{w} * y + x])) std::abort();
            }
        // Replayed from the first frame after every draw, so a mismatch stops at the frame that
        // caused it.
        const std::vector<ostrel::Rgba> expected = model(w, h, frames, tables);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const ostrel::Rgba& got = compositor.at(x, y);
                const ostrel::Rgba& want = expected[std::size_t{w} * y + x];
                if (!(got == want)) std::abort();
                // An opaque pixel is the entry its table and index name.
                if (got.alpha) {
                    ostrel::Rgba entry = tables[compositor.tableAt(x, y)][compositor.indexAt(x, y)];
                    entry.alpha = 255;
                    if (!(entry == got)) std::abort();
                }
            }
    }
    return 0;
}
