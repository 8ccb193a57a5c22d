#include "render.h"

#include "bmp_writer.h"
#include "colour_setup.h"

#include <rastel/rastel.h>
#include <win16/win16.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace ostrel {
namespace {

constexpr std::int32_t BlockBytes = 12288;  // the decoder's file block

struct Extent {
    std::uint32_t width = 0, height = 0;
};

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

// The stand-in objects of one rendering, released in reverse order.
class Session {
public:
    ~Session() {
        if (lineDC_) {
            if (oldBitmap_) SelectObject(lineDC_, oldBitmap_);
            DeleteDC(lineDC_);
        }
        if (lineBitmap_) DeleteObject(lineBitmap_);
        if (dc_) ReleaseDC(window_, dc_);
        if (window_) Win16DestroyWindow(window_);
        if (display_) Win16DestroyDisplay(display_);
        if (memoryLocked_) GlobalUnlock(memory_);
        if (memory_) GlobalFree(memory_);
    }

    bool open(int bits, const Extent& canvas, std::string& error) {
        display_ = Win16CreateDisplay(static_cast<std::int16_t>(bits),
                                      static_cast<std::int16_t>(canvas.width),
                                      static_cast<std::int16_t>(canvas.height));
        if (display_) window_ = Win16CreateWindow(display_, 0, 0, static_cast<std::int16_t>(canvas.width),
                                                  static_cast<std::int16_t>(canvas.height));
        if (window_) dc_ = GetDC(window_);
        if (!dc_) {
            error = "cannot create a " + std::to_string(bits) + "-bit display of " +
                    std::to_string(canvas.width) + " x " + std::to_string(canvas.height);
            return false;
        }
        stride_ = dibStride(canvas.width);
        memoryBytes_ = PackedDibHeadBytes + stride_ * canvas.height;
        memory_ = GlobalAlloc(GHND, memoryBytes_);
        if (memory_) dib_ = GlobalLock(memory_);
        memoryLocked_ = dib_ != 0;
        host_ = dib_ ? Win16ResolveHuge(dib_, memoryBytes_) : nullptr;
        if (!host_) {
            error = "out of memory for a memory image of " + std::to_string(canvas.width) + " x " +
                    std::to_string(canvas.height);
            return false;
        }
        return true;
    }

    // A one-row bitmap in a memory context, for the 256-colour line output.
    bool makeLineBitmap(std::int32_t width) {
        if (lineDC_) {
            SelectObject(lineDC_, oldBitmap_);
            oldBitmap_ = 0;
        }
        if (lineBitmap_) DeleteObject(lineBitmap_);
        lineBitmap_ = 0;
        if (!lineDC_) lineDC_ = CreateCompatibleDC(dc_);
        if (!lineDC_) return false;
        lineBitmap_ = CreateCompatibleBitmap(dc_, static_cast<std::int16_t>(width), 1);
        if (!lineBitmap_) return false;
        oldBitmap_ = SelectObject(lineDC_, lineBitmap_);
        return true;
    }

    std::uint16_t display() const { return display_; }
    HWND window() const { return window_; }
    HDC dc() const { return dc_; }
    HDC lineDC() const { return lineDC_; }
    HBITMAP lineBitmap() const { return lineBitmap_; }
    FarPtr dib() const { return dib_; }
    std::uint8_t* host() const { return host_; }
    std::uint32_t stride() const { return stride_; }
    std::uint32_t memoryBytes() const { return memoryBytes_; }

private:
    std::uint16_t display_ = 0;
    HWND window_ = 0;
    HDC dc_ = 0, lineDC_ = 0;
    HBITMAP lineBitmap_ = 0;
    HGDIOBJ oldBitmap_ = 0;
    HGLOBAL memory_ = 0;
    bool memoryLocked_ = false;
    FarPtr dib_ = 0;
    std::uint8_t* host_ = nullptr;
    std::uint32_t stride_ = 0, memoryBytes_ = 0;
};

class Renderer {
public:
    Renderer(Session& session, ColourSetup& colours, const Extent& canvas)
        : s_(session), colours_(colours), canvas_(canvas) {}

    std::uint8_t* row(std::uint32_t y) const {
        return s_.host() + PackedDibHeadBytes + std::size_t{s_.stride()} * (canvas_.height - 1 - y);
    }

    void fill(std::uint8_t value) {
        std::memset(s_.host() + PackedDibHeadBytes, value, std::size_t{s_.stride()} * canvas_.height);
    }

    void writeHead() {
        auto head = packedDibHead(canvas_.width, canvas_.height, colours_.shownColours());
        std::memcpy(s_.host(), head.data(), head.size());
    }

    // Draws a rectangle of the memory image on the window as the line output
    // draws it; 16-colour dither phases count columns from `phaseX`.
    void repaint(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint32_t phaseX) {
        if (w == 0) return;
        BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = static_cast<std::int32_t>(w);
        info.bmiHeader.biHeight = 1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> line(dibStride(w) + 4, 0);
        bool sixteen = isSixteenColourDepth(colours_.depth());
        if (sixteen) {
            info.bmiHeader.biBitCount = 4;
            info.bmiHeader.biClrUsed = 16;
            for (int i = 0; i < 16; ++i) {
                const Rgb& c = vgaColours()[i];
                info.bmiColors[i] = {c.blue, c.green, c.red, 0};
            }
        } else {
            info.bmiHeader.biBitCount = 8;
            info.bmiHeader.biClrUsed = 256;
            for (int i = 0; i < 256; ++i) {
                const Rgb& c = colours_.shownColours()[i];
                info.bmiColors[i] = {c.blue, c.green, c.red, 0};
            }
        }
        for (std::uint32_t y = y0; y < y0 + h && y < canvas_.height; ++y) {
            const std::uint8_t* src = row(y) + x0;
            if (sixteen) {
                std::fill(line.begin(), line.end(), 0);
                for (std::uint32_t i = 0; i < w; ++i) {
                    auto column = static_cast<int>(x0 + i - phaseX);
                    std::uint8_t v = colours_.vgaIndex(src[i], static_cast<int>(y), column);
                    line[i / 2] |= (i & 1) ? v : static_cast<std::uint8_t>(v << 4);
                }
            } else {
                std::memcpy(line.data(), src, w);
            }
            SetDIBitsToDevice(s_.dc(), static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y),
                              static_cast<std::int16_t>(w), 1, 0, 0, 0, 1, line.data(), &info,
                              DIB_RGB_COLORS);
        }
    }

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
        // The column offset travels in the image pointer and the window
        // origin rather than in the decoder's origin: with noAlign set the
        // 16-colour output rounds that origin down to even for later lines,
        // which would shift them in the memory image. noAlign keeps every
        // line's full width in the memory image.
        XSETWINPARMS(1, lineBitmap, s_.dc(), lineDC, static_cast<std::int16_t>(f.height),
                     static_cast<std::int16_t>(f.left), 0, 0, f.width);
        SETSCREENPARMS(static_cast<std::int16_t>(s_.stride()), static_cast<std::int16_t>(canvas_.height));
        SETMEMBUFF(3);
        PASSMEMDIBPTR(Win16HugeAdd(s_.dib(), f.left));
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
        std::int32_t used = XDECOMPRESS(0, f.minCodeSize, 0, static_cast<std::int16_t>(f.top),
                                        static_cast<std::int16_t>(f.width),
                                        static_cast<std::int16_t>(f.height), f.interlaced ? 1 : 0);

        // 16-colour lines are drawn at even widths only (the line header's
        // width is even, and noAlign rounds the width down); the last column
        // of an odd-width frame is drawn here from the memory image.
        if (isSixteenColourDepth(colours_.depth()) && (f.width & 1))
            repaint(f.left + f.width - 1u, f.top, 1, f.height, f.left);

        if (used == -1) {
            damage.push_back("decoding of " + frameName(k) + " was stopped by Escape");
            picture.stoppedByEscape = true;
        } else if (f.minCodeSize < 2 || f.minCodeSize > 8) {
            damage.push_back(frameName(k) + " has LZW code size " + std::to_string(f.minCodeSize) +
                             ", which cannot be decoded");
        } else if (f.dataTruncated) {
            damage.push_back("image data of " + frameName(k) + " is truncated");
        } else if (!usedAll(used, f.dataLength)) {
            damage.push_back("image data of " + frameName(k) + " is damaged: the decoder used " +
                             std::to_string(std::max<std::int32_t>(used, 0)) + " of " +
                             std::to_string(f.dataLength) + " bytes");
        }
    }

private:
    // The count is blocks × 12288 plus the place in the current block; when
    // the last byte used ended a block, that block is not yet counted.
    static bool usedAll(std::int32_t used, std::uint64_t length) {
        if (used < 0) return false;
        auto u = static_cast<std::uint64_t>(used);
        return u == length || (u % BlockBytes == 0 && u + BlockBytes == length);
    }

    Session& s_;
    ColourSetup& colours_;
    Extent canvas_;
};

}  // namespace

std::string checkRenderable(const GifFile& gif, const RenderOptions& options) {
    if (!isSupportedDepth(options.depth)) return "unsupported depth " + std::to_string(options.depth);
    if (gif.frames.empty()) {
        std::string text = "no image in the file";
        if (!gif.stoppedEarly.empty()) text += " (" + gif.stoppedEarly + ")";
        return text;
    }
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
    if (canvas.width > MaxCanvasWidth || canvas.height > MaxCanvasHeight ||
        std::uint64_t{canvas.width} * canvas.height > MaxCanvasPixels)
        return "picture too large to hold: " + std::to_string(canvas.width) + " x " +
               std::to_string(canvas.height) + " pixels (at most " + std::to_string(MaxCanvasWidth) +
               " x " + std::to_string(MaxCanvasHeight) + " and " + std::to_string(MaxCanvasPixels) +
               " pixels)";
    Extent shown = shownExtent(gif, canvas);
    if (shown.width == 0 || shown.height == 0)
        return "nothing to show: the logical screen is " + std::to_string(gif.screenWidth) + " x " +
               std::to_string(gif.screenHeight) + " and the frames hold no pixels";
    return {};
}

RenderOutcome renderGif(int fd, const GifFile& gif, const RenderOptions& options, const DisplayReady& displayReady) {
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
    if (!session.open(displayBits(options.depth), canvas, outcome.error)) return outcome;

    ColourSetup colours(options.depth, session.dc(), session.display());
    Renderer renderer(session, colours, canvas);

    // The screen starts in the background colour, which the global table gives.
    colours.load(frameColours(gif, GifFrame{}), static_cast<std::int32_t>(canvas.width), backgroundIndex(gif));
    renderer.fill(colours.storedValue(backgroundIndex(gif)));
    renderer.repaint(0, 0, canvas.width, canvas.height, 0);

    if (displayReady) displayReady(session.display());
    Picture picture;
    for (std::size_t k = 0; k <= options.lastFrame && !picture.stoppedByEscape; ++k)
        renderer.decodeFrame(fd, gif, k, picture);
    renderer.writeHead();

    picture.width = shown.width;
    picture.height = shown.height;
    std::vector<std::uint8_t> rgb(std::size_t{3} * canvas.width * canvas.height);
    if (!Win16SnapshotWindow(session.window(), rgb.data(), static_cast<std::uint32_t>(rgb.size()))) {
        outcome.error = "cannot read the window's pixels";
        return outcome;
    }
    picture.windowRgb.resize(std::size_t{3} * shown.width * shown.height);
    for (std::uint32_t y = 0; y < shown.height; ++y)
        std::memcpy(picture.windowRgb.data() + std::size_t{3} * shown.width * y,
                    rgb.data() + std::size_t{3} * canvas.width * y, std::size_t{3} * shown.width);
    picture.memoryImage = cropPackedDib({session.host(), session.memoryBytes()}, canvas.width,
                                        canvas.height, shown.width, shown.height, colours.shownColours());
    outcome.picture = std::move(picture);
    return outcome;
}

}  // namespace ostrel
