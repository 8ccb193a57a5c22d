// giflib as the independent reference for the viewer stand-in's tests: what
// a GIF file holds, decoded by giflib, and small GIF files built with it.
#pragma once

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace oracle {

struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const Colour&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Colour& c) {
    return os << "(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    bool hasLocalTable = false;
    int transparent = -1;
    int disposal = 0;                  // of the graphic control extension
    std::vector<Colour> colours;       // the table that applies (local, else global)
    std::vector<std::uint8_t> pixels;  // width x height, rows top first, in image order
};

struct Gif {
    int screenWidth = 0, screenHeight = 0, background = 0;
    bool hasGlobalTable = false;
    std::vector<Colour> global;
    std::vector<Frame> frames;
};

inline std::vector<Colour> tableOf(const ColorMapObject* map) {
    std::vector<Colour> out;
    if (!map) return out;
    for (int i = 0; i < map->ColorCount; ++i)
        out.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    return out;
}

// giflib's reading of a file; empty when giflib refuses it.
inline std::optional<Gif> decode(const std::filesystem::path& path) {
    int error = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &error);
    if (!g) return std::nullopt;
    if (DGifSlurp(g) != GIF_OK) {
        DGifCloseFile(g, &error);
        return std::nullopt;
    }
    Gif out;
    out.screenWidth = g->SWidth;
    out.screenHeight = g->SHeight;
    out.background = g->SBackGroundColor;
    out.hasGlobalTable = g->SColorMap != nullptr;
    out.global = tableOf(g->SColorMap);
    for (int i = 0; i < g->ImageCount; ++i) {
        const SavedImage& s = g->SavedImages[i];
        Frame f;
        f.left = s.ImageDesc.Left;
        f.top = s.ImageDesc.Top;
        f.width = s.ImageDesc.Width;
        f.height = s.ImageDesc.Height;
        f.interlaced = s.ImageDesc.Interlace;
        f.hasLocalTable = s.ImageDesc.ColorMap != nullptr;
        f.colours = f.hasLocalTable ? tableOf(s.ImageDesc.ColorMap) : out.global;
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK) {
            f.transparent = gcb.TransparentColor;
            f.disposal = gcb.DisposalMode;
        }
        std::size_t count = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
        // DGifSlurp hands interlaced images back in image row order.
        if (s.RasterBits && count) f.pixels.assign(s.RasterBits, s.RasterBits + count);
        out.frames.push_back(std::move(f));
    }
    DGifCloseFile(g, &error);
    return out;
}

// A small picture to encode: frames of 8-bit pixels over one global table.
struct FrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;
    std::vector<Colour> localTable;    // empty: none
    std::vector<std::uint8_t> pixels;  // rows top first
};

struct GifSpec {
    int screenWidth = 0, screenHeight = 0, background = 0;
    std::vector<Colour> global;  // empty: none (needs frames with local tables)
    std::vector<FrameSpec> frames;
};

inline ColorMapObject* makeMap(const std::vector<Colour>& colours) {
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> c(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < colours.size(); ++i) c[i] = {colours[i].red, colours[i].green, colours[i].blue};
    return GifMakeMapObject(size, c.data());
}

// Writes the file with giflib; true on success.
inline bool encode(const std::filesystem::path& path, const GifSpec& spec) {
    int error = 0;
    GifFileType* g = EGifOpenFileName(path.c_str(), false, &error);
    if (!g) return false;
    EGifSetGifVersion(g, true);
    ColorMapObject* global = spec.global.empty() ? nullptr : makeMap(spec.global);
    bool ok = EGifPutScreenDesc(g, spec.screenWidth, spec.screenHeight, 8, spec.background, global) == GIF_OK;
    for (const FrameSpec& f : spec.frames) {
        if (f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            std::size_t n = EGifGCBToExtension(&gcb, ext);
            ok = ok && EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK;
        }
        ColorMapObject* local = f.localTable.empty() ? nullptr : makeMap(f.localTable);
        ok = ok && EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, local) == GIF_OK;
        std::vector<int> rows;
        if (f.interlaced) {
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < f.height; y += step[p]) rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) rows.push_back(y);
        }
        std::vector<GifPixelType> line(static_cast<std::size_t>(f.width));
        for (int y : rows) {
            std::copy_n(f.pixels.begin() + static_cast<std::ptrdiff_t>(y) * f.width, f.width, line.begin());
            ok = ok && EGifPutLine(g, line.data(), f.width) == GIF_OK;
        }
        if (local) GifFreeMapObject(local);
        // giflib keeps its own copy of a local table until the next one
        // replaces it, and a frame without one does not free it.
        if (g->Image.ColorMap) {
            GifFreeMapObject(g->Image.ColorMap);
            g->Image.ColorMap = nullptr;
        }
    }
    ok = EGifCloseFile(g, &error) == GIF_OK && ok;
    if (global) GifFreeMapObject(global);
    return ok;
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The screen after frames 0 to last drawn in order over the background, each
// frame's transparent pixels keeping what was there; no disposal. Pixels of
// frames outside the screen are dropped. Rows top first.
inline std::vector<std::uint8_t> compose(const Gif& gif, std::size_t last) {
    int w = gif.screenWidth, h = gif.screenHeight;
    std::vector<std::uint8_t> screen(static_cast<std::size_t>(w) * h,
                                     static_cast<std::uint8_t>(gif.hasGlobalTable ? gif.background : 0));
    for (std::size_t k = 0; k <= last && k < gif.frames.size(); ++k) {
        const Frame& f = gif.frames[k];
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                int sx = f.left + x, sy = f.top + y;
                if (sx >= w || sy >= h) continue;
                std::uint8_t p = f.pixels[static_cast<std::size_t>(y) * f.width + x];
                if (p == f.transparent) continue;
                screen[static_cast<std::size_t>(sy) * w + sx] = p;
            }
    }
    return screen;
}

}  // namespace oracle
