// The library side of the benchmark: a memory image and a 24-bit window on
// the stand-in, set up through the exports in the viewer's calling order,
// and one XDECOMPRESS straight from the open file.
#pragma once

#include "gif_layout.h"

#include <win16/win16.h>

#include <cstdint>
#include <vector>

namespace bench {

// The viewer's packed 256-colour bitmap in the stand-in's global memory.
class MemoryImage {
public:
    MemoryImage() = default;
    ~MemoryImage();
    MemoryImage(const MemoryImage&) = delete;
    MemoryImage& operator=(const MemoryImage&) = delete;

    bool create(std::uint16_t width, std::uint16_t height);
    FarPtr dib() const { return dib_; }
    std::uint32_t stride() const { return stride_; }
    std::uint16_t rows() const { return height_; }
    // Image row y (0 = top); the bitmap keeps its rows bottom up.
    std::uint8_t* row(std::uint32_t y) const;

private:
    HGLOBAL memory_ = 0;
    FarPtr dib_ = 0;
    std::uint8_t* host_ = nullptr;
    std::uint32_t stride_ = 0;
    std::uint16_t height_ = 0;
};

// A window covering a 24-bit display of the image's size.
class Window24 {
public:
    Window24() = default;
    ~Window24();
    Window24(const Window24&) = delete;
    Window24& operator=(const Window24&) = delete;

    bool create(std::uint16_t width, std::uint16_t height);
    HDC dc() const { return dc_; }
    std::uint16_t display() const { return display_; }
    bool fill(Rgb colour) const;
    // The window's pixels as RGB, top row first.
    bool snapshot(std::vector<std::uint8_t>& rgb) const;

private:
    std::uint16_t display_ = 0;
    HWND window_ = 0;
    HDC dc_ = 0;
    std::uint16_t width_ = 0, height_ = 0;
};

// Colour set-up for a true-colour display: GETCOLORDEPTH(24), the image's
// colours through SAVEDACTBL24, no transparency.
void prepareColours(const GifLayout& image);
// Lines go into the memory image only (MemBuffMode 1).
void prepareMemoryPath(const GifLayout& image, const MemoryImage& memory);
// Lines go into the memory image and onto the window at 24 bits (MemBuffMode 3).
void prepareWindowPath(const GifLayout& image, const MemoryImage& memory, const Window24& window);

// Positions `fd` at the coded data, XDISKPARMS, XDECOMPRESS. Returns the
// export's result; adds the allocations made inside XDECOMPRESS to
// `allocations`. A failed seek gives -2.
std::int32_t decodeFromFile(int fd, const GifLayout& image, unsigned long& allocations);

}  // namespace bench
