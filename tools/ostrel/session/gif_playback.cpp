#include "session/gif_playback.h"

#include "session/colour_setup.h"
#include "session/composed_window.h"
#include "session/row_render.h"
#include "session/shown_lines.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <unistd.h>

namespace ostrel {
namespace {


bool isEmpty(const GifFrame& f) { return f.width == 0 || f.height == 0; }

bool hasScreen(const GifFile& gif) { return gif.screenWidth > 0 && gif.screenHeight > 0; }

}  // namespace

// A frame that starts right of or below the logical screen shows nothing.
bool isVisibleFrame(const GifFile& gif, const GifFrame& f) {
    if (isEmpty(f)) return false;
    return !hasScreen(gif) || (f.left < gif.screenWidth && f.top < gif.screenHeight);
}

// The area of the memory image and the window: the logical screen, widened
// so that no visible frame's lines run on into the next row (rows below the
// image are left out by the library, columns are not). Without a screen
// size, the area the frames cover.
Extent gifCanvasExtent(const GifFile& gif, std::size_t lastFrame) {
    Extent e{gif.screenWidth, gif.screenHeight};
    for (std::size_t k = 0; k <= lastFrame && k < gif.frames.size(); ++k) {
        const GifFrame& f = gif.frames[k];
        if (!isVisibleFrame(gif, f)) continue;
        e.width = std::max<std::uint32_t>(e.width, std::uint32_t{f.left} + f.width);
        if (!hasScreen(gif)) e.height = std::max<std::uint32_t>(e.height, std::uint32_t{f.top} + f.height);
    }
    return e;
}

// What the outputs show: the logical screen, or the frames' area when the
// screen declares no size.
Extent gifShownExtent(const GifFile& gif, const Extent& canvas) {
    if (hasScreen(gif)) return {gif.screenWidth, gif.screenHeight};
    return canvas;
}

namespace {

std::string frameName(std::size_t k) { return "frame " + std::to_string(k); }

std::vector<std::uint8_t> rgbaBytes(const FrameCompositor& compositor) {
    // Rgba is the four bytes red, green, blue, alpha, as the outputs take them.
    static_assert(sizeof(Rgba) == 4 && offsetof(Rgba, green) == 1 && offsetof(Rgba, alpha) == 3);
    const std::span<const Rgba> pixels = compositor.pixels();
    std::vector<std::uint8_t> out(pixels.size() * 4);
    if (!pixels.empty()) std::memcpy(out.data(), pixels.data(), out.size());
    return out;
}

// The colour tables of the frames, each distinct table once: frames that
// share a table share its name, so that the compositor's record of where a
// pixel came from says whether the table loaded now holds it.
class FrameTables {
public:
    std::uint32_t nameOf(const ColourTable& table) {
        std::string key(3 * 256, '\0');  // the table padded with black, as loaded
        for (std::size_t i = 0; i < table.size() && i < 256; ++i) {
            key[3 * i] = static_cast<char>(table[i].red);
            key[3 * i + 1] = static_cast<char>(table[i].green);
            key[3 * i + 2] = static_cast<char>(table[i].blue);
        }
        auto [at, added] = names_.emplace(std::move(key), static_cast<std::uint32_t>(colours_.size()));
        if (added) {
            FrameColours c;
            for (int i = 0; i < 256; ++i) {
                const auto* e = reinterpret_cast<const std::uint8_t*>(at->first.data()) + 3 * i;
                c[i] = {e[0], e[1], e[2], 255};
            }
            colours_.push_back(c);
        }
        return at->second;
    }
    const FrameColours& colours(std::uint32_t name) const { return colours_[name]; }

private:
    std::map<std::string, std::uint32_t> names_;
    std::vector<FrameColours> colours_;
};

// The rows of a frame that the decode reached, from the number of lines it
// output: the first `lines` rows in the frame's row order.
std::vector<std::uint8_t> rowsReached(const GifFrame& f, std::uint32_t lines) {
    std::vector<std::uint8_t> reached(f.height, 0);
    if (lines >= f.height) {
        std::fill(reached.begin(), reached.end(), 1);
        return reached;
    }
    if (!f.interlaced) {
        std::fill_n(reached.begin(), lines, 1);
        return reached;
    }
    const std::uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && lines > 0; ++pass)
        for (std::uint32_t y = start[pass]; y < f.height && lines > 0; y += step[pass], --lines) reached[y] = 1;
    return reached;
}

}  // namespace

class GifPlayback::Renderer {
public:
    Renderer(Session& session, ColourSetup& colours, const Extent& canvas, const Extent& shown,
             const Backdrop& backdrop, bool watched)
        : s_(session),
          colours_(colours),
          canvas_(canvas),
          painter_(session, colours, canvas),
          compositor_(shown.width, shown.height),
          window_(painter_, compositor_, backdrop),
          backdrop_(backdrop),
          watched_(watched) {}

    Canvas& canvas() { return painter_; }
    const FrameCompositor& compositor() {
        settle();
        return compositor_;
    }
    ComposedWindow& window() { return window_; }
    void reset() {
        unsettled_.reset();
        compositor_.reset();
    }
    // Rewrites the whole memory image in the table loaded last; a frame the
    // library left as shown is in that table already.
    void finish() {
        if (!unsettled_) window_.finish();
    }
    // The canvas over the backdrop.
    std::vector<std::uint8_t> shownRgb() {
        const std::span<const Rgba> pixels = compositor().pixels();
        std::vector<std::uint8_t> out(pixels.size() * 3);
        std::uint8_t* to = out.data();
        const Rgba* from = pixels.data();
        for (std::uint32_t y = 0; y < compositor_.height(); ++y)
            for (std::uint32_t x = 0; x < compositor_.width(); ++x, ++from, to += 3) {
                const Rgba c = from->alpha ? *from : backdrop_.at(x, y);
                to[0] = c.red;
                to[1] = c.green;
                to[2] = c.blue;
            }
        return out;
    }

    // Loads a table into the library's colour set-up.
    void load(const ColourTable& table, std::uint32_t lineWidth) {
        colours_.load(table, static_cast<std::int32_t>(lineWidth));
        window_.tableLoaded(tables_.nameOf(table));
    }

    // One frame through the library and onto the canvas; adds to `damage`
    // what went wrong.
    void decodeFrame(int fd, const GifFile& gif, std::size_t k, Picture& picture) {
        settle();  // before the library writes over the memory image
        std::vector<std::string>& damage = picture.damage;
        const GifFrame& f = gif.frames[k];
        FrameImage image;
        image.left = f.left;
        image.top = f.top;
        image.width = f.width;
        image.height = f.height;
        image.disposal = f.disposal;
        if (!isVisibleFrame(gif, f)) {  // no pixels to show, but the last frame's disposal still comes
            window_.show(compositor_.draw(image));
            return;
        }
        const ColourTable table = frameColours(gif, f);
        const std::uint32_t realised = colours_.paletteRealisations();
        load(table, f.width);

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
        XSETWINPARMS(1, lineBitmap, s_.dc(), lineDC, static_cast<std::int16_t>(f.height), oddColumn, 0, 0, f.width);
        SETSCREENPARMS(static_cast<std::int16_t>(s_.stride()), static_cast<std::int16_t>(canvas_.height));
        SETMEMBUFF(3);
        PASSMEMDIBPTR(s_.dib());
        SETMEMADDRSQZBUFF(GETMEMADDRSQZBUFF());
        SETMEMADDRTGABUFF(GETMEMADDRTGABUFF());
        // The frame's own indices go into the memory image: transparency is
        // the canvas's business, and at 256 colours the slots come after.
        SETTRANSCOLORIDX(0, 0);
        if (colours_.depth() == 8) SETHOTSPOTS(0);

        if (lseek(fd, static_cast<off_t>(f.dataOffset), SEEK_SET) < 0) {
            damage.push_back("cannot position the file on the data of " + frameName(k));
            window_.show(compositor_.draw(image));
            return;
        }
        XDISKPARMS(static_cast<std::uint16_t>(fd), 0);
        const std::size_t firstEntry = damage.size();
        LineTally tally(s_.display());
        std::int32_t used = XDECOMPRESS(0, f.minCodeSize, static_cast<std::int16_t>(f.left),
                                        static_cast<std::int16_t>(f.top), static_cast<std::int16_t>(f.width),
                                        static_cast<std::int16_t>(f.height), f.interlaced ? 1 : 0);
        const std::uint32_t linesShown = tally.lines();
        if (colours_.depth() == 8) SETHOTSPOTS(1);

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
                             std::to_string(std::max<std::int32_t>(used, 0)) + " of " + std::to_string(f.dataLength) +
                             " bytes");
        }
        noteLinesShown(damage, firstEntry, k, linesShown, f.height);

        const std::uint32_t name = tables_.nameOf(table);
        image.colours = &tables_.colours(name);
        image.tableId = name;
        image.transparentIndex = f.transparentIndex;
        const CanvasRect onCanvas = compositor_.clip(f.left, f.top, f.width, f.height);
        // At full colour the library has drawn an opaque frame exactly as the
        // canvas shows it, and the memory image holds its indices in the table
        // loaded: when it covers the whole canvas and every row was decoded,
        // nothing is left to put back, and the canvas is drawn only if it is
        // wanted (before the next frame overwrites the memory image).
        if (!watched_ && colours_.depth() == 24 && !f.transparentIndex && linesShown >= f.height &&
            onCanvas.left == 0 && onCanvas.top == 0 && onCanvas.width == compositor_.width() &&
            onCanvas.height == compositor_.height()) {
            unsettled_ = image;
            return;
        }

        const std::vector<std::uint8_t> reached = rowsReached(f, linesShown);
        image.rowsDecoded = reached;
        CanvasRect changed = compositor_.draw(withIndices(image, onCanvas.height));
        // A new palette changes what every slot shows.
        if (colours_.paletteRealisations() != realised) changed = {0, 0, compositor_.width(), compositor_.height()};
        window_.show(changed);
    }

private:
    // The frame's decoded rows that lie on the canvas, read back from the
    // memory image (which is wide enough for every visible frame's lines).
    FrameImage withIndices(FrameImage image, std::uint32_t rows) {
        indices_.resize(std::size_t{image.width} * rows);
        for (std::uint32_t y = 0; y < rows; ++y)
            std::memcpy(indices_.data() + std::size_t{image.width} * y, painter_.row(image.top + y) + image.left,
                        image.width);
        image.indices = indices_;
        return image;
    }

    // Draws the frame the library left as shown onto the canvas.
    void settle() {
        if (!unsettled_) return;
        const FrameImage image = *unsettled_;
        unsettled_.reset();
        compositor_.draw(withIndices(image, compositor_.height()));
    }

    Session& s_;
    ColourSetup& colours_;
    Extent canvas_;
    Canvas painter_;
    FrameCompositor compositor_;
    ComposedWindow window_;
    Backdrop backdrop_;
    bool watched_;
    FrameTables tables_;
    std::vector<std::uint8_t> indices_;
    // A frame drawn by the library alone, not yet on the canvas.
    std::optional<FrameImage> unsettled_;
};


GifPlayback::GifPlayback(int fd, const GifFile& gif, int depth, const Backdrop& backdrop, std::size_t lastFrame,
                         const Extent& display, bool watched)
    : fd_(fd),
      gif_(gif),
      last_(std::min(lastFrame, gif.frames.empty() ? 0 : gif.frames.size() - 1)),
      watched_(watched) {
    canvas_ = gifCanvasExtent(gif, last_);
    shown_ = gifShownExtent(gif, canvas_);
    // The canvas holds at least the shown area; an empty screen side leaves
    // it as large as the frames.
    canvas_.width = std::max(canvas_.width, shown_.width);
    canvas_.height = std::max(canvas_.height, shown_.height);
    if (gif.frames.empty()) {
        error_ = "no image in the file";
        return;
    }
    const Extent least{std::max(canvas_.width, display.width), std::max(canvas_.height, display.height)};
    if (!session_.open(displayBits(depth), canvas_, least, error_)) return;
    colours_ = std::make_unique<ColourSetup>(depth, session_.dc(), session_.display());
    renderer_ = std::make_unique<Renderer>(session_, *colours_, canvas_, shown_, backdrop, watched_);
    rewind();
}

GifPlayback::~GifPlayback() = default;

const FrameCompositor& GifPlayback::composed() { return renderer_->compositor(); }

void GifPlayback::rewind() {
    if (!renderer_) return;
    renderer_->reset();
    // The canvas starts transparent: the window shows the backdrop.
    renderer_->load(frameColours(gif_, gif_.frames[0]), canvas_.width);
    // At full colour the window is drawn from the canvas alone, so the first
    // frame's own drawing puts back every pixel it covers, the backdrop of
    // its transparent and undecoded pixels too.
    const GifFrame& first = gif_.frames[0];
    const int depth = colours_->depth();
    const bool firstCoversAll = isVisibleFrame(gif_, first) && first.left == 0 && first.top == 0 &&
                                first.width >= shown_.width && first.height >= shown_.height;
    if (watched_ || !(depth == 24 || depth == 16) || !firstCoversAll)
        renderer_->window().show({0, 0, shown_.width, shown_.height});
    next_ = 0;
    state_.damage.clear();
    state_.stoppedByEscape = false;
}

bool GifPlayback::advance() {
    if (!renderer_ || next_ > last_ || state_.stoppedByEscape) return false;
    renderer_->decodeFrame(fd_, gif_, next_, state_);
    ++next_;
    return true;
}

std::uint16_t GifPlayback::delayCentiseconds(std::size_t frame) const {
    return frame < gif_.frames.size() ? gif_.frames[frame].delayCentiseconds : 0;
}

std::string GifPlayback::takePicture(Picture& picture, bool fullColour) {
    if (!renderer_) return error_;
    renderer_->finish();
    renderer_->canvas().writeHead();
    if (fullColour) {
        picture.pictureRgba = rgbaBytes(renderer_->compositor());
        // The composed frame over the backdrop at full colour, which a resize
        // starts from: frames may hold more colours than the memory image.
        const std::vector<std::uint8_t> rgb = renderer_->shownRgb();
        picture.trueColourDib = trueColourDibOf({shown_.width, shown_.height, rgb, {}});
    }
    picture.damage = state_.damage;
    picture.stoppedByEscape = state_.stoppedByEscape;
    return renderer_->canvas().takePicture(shown_, picture);
}

}  // namespace ostrel
