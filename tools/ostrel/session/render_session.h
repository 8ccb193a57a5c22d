// The stand-in world that one picture is shown in: a display, a window on
// it and the memory image; and the painting of the memory image onto the
// window the way the library's line output draws lines.
#pragma once

#include "outputs/bmp_writer.h"
#include "session/colour_setup.h"
#include "session/render.h"

#include <win16/win16.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace ostrel {

struct Extent {
    std::uint32_t width = 0, height = 0;
};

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

    bool open(int bits, const Extent& canvas, std::string& error) { return open(bits, canvas, canvas, error); }
    // The display holds at least `display`, the window `canvas` from its corner.
    bool open(int bits, const Extent& canvas, const Extent& display, std::string& error) {
        if (!openDisplay(bits, canvas, display, error)) return false;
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

    // The display and the window alone, for pictures held in bitmaps of
    // their own rather than in the 256-colour memory image.
    bool openDisplay(int bits, const Extent& canvas, const Extent& display, std::string& error) {
        display_ = Win16CreateDisplay(static_cast<std::int16_t>(bits),
                                      static_cast<std::int16_t>(std::max(canvas.width, display.width)),
                                      static_cast<std::int16_t>(std::max(canvas.height, display.height)));
        if (display_)
            window_ = Win16CreateWindow(display_, 0, 0, static_cast<std::int16_t>(canvas.width),
                                        static_cast<std::int16_t>(canvas.height));
        if (window_) dc_ = GetDC(window_);
        if (!dc_) {
            error = "cannot create a " + std::to_string(bits) + "-bit display of " +
                    std::to_string(std::max(canvas.width, display.width)) + " x " +
                    std::to_string(std::max(canvas.height, display.height));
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

// The memory image of a session and the window it is shown on.
class Canvas {
public:
    Canvas(Session& session, ColourSetup& colours, const Extent& canvas)
        : s_(session), colours_(colours), canvas_(canvas) {}

    // Image row y (top row 0) of the memory image.
    std::uint8_t* row(std::uint32_t y) const {
        return s_.host() + PackedDibHeadBytes + std::size_t{s_.stride()} * (canvas_.height - 1 - y);
    }

    void fill(std::uint8_t value);
    void writeHead();

    // Draws a rectangle of the memory image on the window as the line output
    // draws it; 16-colour dither phases count columns from `phaseX`.
    void repaint(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint32_t phaseX);

    // The window's pixels and the memory image, both cut to `shown`; an
    // error when the window cannot be read.
    std::string takePicture(const Extent& shown, Picture& picture) const;

    Session& session() const { return s_; }
    ColourSetup& colours() const { return colours_; }
    const Extent& extent() const { return canvas_; }

private:
    Session& s_;
    ColourSetup& colours_;
    Extent canvas_;
};

}  // namespace ostrel
