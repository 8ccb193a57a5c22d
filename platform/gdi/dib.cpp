// SetDIBitsToDevice: bottom-up BI_RGB device-independent bits of 4, 8 or 24
// bits per pixel, converted to the device's format.
//
// Geometry, as Windows has it for bottom-up DIBs: the source rectangle has
// its lower-left corner at (xSrc, ySrc), counted from the DIB's lower-left
// corner; its top row lands on y. The bits hold numScans rows, the first of
// them the DIB's row startScan counted from the bottom. Only rows both in
// the bits and in the source rectangle are drawn, and only columns inside
// the DIB; nothing outside what the header describes is ever read.
#include <algorithm>
#include <bit>
#include <cstring>

#include "gdi/objects.h"
#include "gdi/pixels.h"
#include "gdi/row_kernels.h"

using namespace win16::gdi;

namespace {

bool saneHeader(const BITMAPINFOHEADER& h) {
    return h.biSize == sizeof(BITMAPINFOHEADER) && h.biPlanes == 1 &&
           (h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24) && h.biCompression == BI_RGB &&
           h.biWidth > 0 && h.biHeight > 0;
}

// Stores the low `Bytes` bytes of v at p, lowest first (the device formats'
// byte order) in one or two stores.
template <int Bytes>
inline void storeLow(uint8_t* p, uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, Bytes);
    } else {
        for (int k = 0; k < Bytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

inline uint32_t nibbleAt(const uint8_t* row, int64_t c) { return (c & 1) ? (row[c >> 1] & 0x0Fu) : (row[c >> 1] >> 4); }

using Table = Display::TableMap;

// One row of n pixels from column c0 of src to column x0 of dst, each in one
// pass: a copy where the formats agree and the colours map to themselves,
// else table look-ups (two pixels a look-up for 4-bit sources), and for
// 24-bit sources on palette displays one nearest-colour search per run of
// one colour.
template <int SrcBpp, int DstBpp>
void convertRow(const uint8_t* src, int64_t c0, int32_t n, uint8_t* dst, int32_t x0, const Table* table, Display& d) {
    if constexpr (SrcBpp == 24) {
        (void)table;
        const uint8_t* p = src + static_cast<size_t>(c0) * 3;
        if constexpr (DstBpp == 24) {
            (void)d;
            std::memcpy(dst + static_cast<size_t>(x0) * 3, p, static_cast<size_t>(n) * 3);
        } else if constexpr (DstBpp == 16) {
            (void)d;
            packRow565(p, n, dst + static_cast<size_t>(x0) * 2);
        } else {
            uint32_t lastColour = 0xFFFFFFFFu, v = 0;
            for (int32_t i = 0; i < n; ++i, p += 3) {
                const uint32_t colour = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16);
                if (colour != lastColour) {
                    v = d.nearest.find(p[2], p[1], p[0]);
                    lastColour = colour;
                }
                if constexpr (DstBpp == 8)
                    dst[x0 + i] = static_cast<uint8_t>(v);
                else
                    writePixel(dst, x0 + i, 4, v);
            }
        }
    } else if constexpr (SrcBpp == 8) {
        (void)d;
        const uint8_t* s = src + c0;
        const uint32_t* map = table->pixels;
        if constexpr (DstBpp == 4) {
            int32_t i = 0;
            if (x0 & 1) writePixel(dst, x0, 4, map[s[i++]]);
            uint8_t* o = dst + ((x0 + i) >> 1);
            for (; i + 1 < n; i += 2, ++o) *o = static_cast<uint8_t>((map[s[i]] << 4) | (map[s[i + 1]] & 0x0F));
            if (i < n) writePixel(dst, x0 + i, 4, map[s[i]]);
        } else if (DstBpp == 8 && table->identity256) {
            std::memcpy(dst + x0, s, static_cast<size_t>(n));
        } else {
            constexpr int kBytes = DstBpp / 8;
            uint8_t* o = dst + static_cast<size_t>(x0) * kBytes;
            for (int32_t i = 0; i < n; ++i, o += kBytes) storeLow<kBytes>(o, map[s[i]]);
        }
    } else {
        (void)d;
        const uint32_t* map = table->pixels;
        const uint64_t* pairs = table->pairs;
        int32_t i = 0;
        if constexpr (DstBpp == 4) {
            // Whole destination bytes from x0 rounded up to even; the source
            // pixels of each lie in one byte or straddle two.
            if (x0 & 1) writePixel(dst, x0, 4, map[nibbleAt(src, c0 + i++)]);
            uint8_t* o = dst + ((x0 + i) >> 1);
            const int64_t c = c0 + i;
            const int32_t whole = (n - i) / 2;
            const uint8_t* s = src + (c >> 1);
            if (c & 1) {
                for (int32_t k = 0; k < whole; ++k)
                    o[k] = static_cast<uint8_t>(pairs[((s[k] << 4) | (s[k + 1] >> 4)) & 0xFF]);
            } else if (table->identity16) {
                std::memcpy(o, s, static_cast<size_t>(whole));
            } else {
                for (int32_t k = 0; k < whole; ++k) o[k] = static_cast<uint8_t>(pairs[s[k]]);
            }
            i += 2 * whole;
            if (i < n) writePixel(dst, x0 + i, 4, map[nibbleAt(src, c0 + i)]);
        } else {
            // Two device pixels a source byte.
            constexpr int kBytes = DstBpp / 8;
            uint8_t* o = dst + static_cast<size_t>(x0) * kBytes;
            if (c0 & 1) {
                storeLow<kBytes>(o, map[nibbleAt(src, c0)]);
                o += kBytes;
                i = 1;
            }
            const uint8_t* s = src + ((c0 + i) >> 1);
            for (; i + 1 < n; i += 2, o += 2 * kBytes) storeLow<2 * kBytes>(o, pairs[*s++]);
            if (i < n) storeLow<kBytes>(o, map[nibbleAt(src, c0 + i)]);
        }
    }
}

using RowConverter = void (*)(const uint8_t*, int64_t, int32_t, uint8_t*, int32_t, const Table*, Display&);

template <int SrcBpp>
RowConverter converterTo(int dstBpp) {
    switch (dstBpp) {
        case 4: return convertRow<SrcBpp, 4>;
        case 8: return convertRow<SrcBpp, 8>;
        case 16: return convertRow<SrcBpp, 16>;
        case 24: return convertRow<SrcBpp, 24>;
        default: return nullptr;
    }
}

RowConverter converter(int srcBpp, int dstBpp) {
    switch (srcBpp) {
        case 4: return converterTo<4>(dstBpp);
        case 8: return converterTo<8>(dstBpp);
        default: return converterTo<24>(dstBpp);
    }
}

// The device pixels of a DIB colour table, with what the converters derive
// from them: both pixels of every 4-bit source byte, and whether the colours
// map to themselves.
void fillTable(Table& t, const Display& d) {
    const uint32_t* px = t.pixels;
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t high = px[b >> 4], low = px[b & 0x0F];
        t.pairs[b] = d.bpp == 4 ? (((high & 0x0F) << 4) | (low & 0x0F)) : (uint64_t{high} | (uint64_t{low} << d.bpp));
    }
    const auto mapsToItself = [px](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            if (px[i] != i) return false;
        return true;
    };
    t.identity16 = mapsToItself(16);
    t.identity256 = t.identity16 && mapsToItself(256);
}

}  // namespace

extern "C" {

int16_t SetDIBitsToDevice(HDC hdc, int16_t x, int16_t y, int16_t width, int16_t height, int16_t xSrc, int16_t ySrc,
                          uint16_t startScan, uint16_t numScans, const void* bits, const BITMAPINFO* info,
                          uint16_t colorUse) {
    if (colorUse != DIB_RGB_COLORS || bits == nullptr || info == nullptr || width < 0 || height < 0) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (!saneHeader(h)) return 0;
    if (startScan >= h.biHeight) return 0;
    const int64_t lines = std::min<int64_t>(numScans, h.biHeight - static_cast<int64_t>(startScan));
    if (lines == 0) return 0;

    const DrawingCall hold;
    Surface ds;
    if (!surfaceOf(hdc, ds)) return 0;
    const RowConverter convert = converter(h.biBitCount, ds.bpp);
    if (convert == nullptr) return 0;  // e.g. a memory context still holding its monochrome bitmap
    Display& d = *ds.display;

    const Table* table = nullptr;
    if (h.biBitCount <= 8) {
        const uint32_t size = 1u << h.biBitCount;
        const uint32_t used = h.biClrUsed == 0 ? size : std::min<uint32_t>(h.biClrUsed, size);
        Display::TableMap& last = d.lastTable;
        if (!last.valid || last.version != d.colourVersion || last.used != used ||
            std::memcmp(last.colours, info->bmiColors, used * sizeof(RGBQUAD)) != 0) {
            const uint32_t black = devicePixel(d, 0, 0, 0);
            for (uint32_t i = 0; i < 256; ++i) {
                if (i >= used) {
                    last.pixels[i] = black;  // indices past the colour table
                    continue;
                }
                const RGBQUAD& q = info->bmiColors[i];
                last.colours[i] = q;
                last.pixels[i] = devicePixel(d, q.rgbRed, q.rgbGreen, q.rgbBlue);
            }
            fillTable(last, d);
            last.valid = true;
            last.version = d.colourVersion;
            last.used = used;
        }
        table = &last;
    } else if (ds.bpp <= 8) {
        refreshNearest(d);
    }

    // Columns of the DIB to draw, and where the first lands.
    const int64_t destX = static_cast<int64_t>(ds.originX) + x;  // buffer column of source column xSrc
    const int64_t c0 = std::max<int64_t>({xSrc, 0, xSrc + (ds.clip.left - destX)});
    const int64_t c1 = std::min<int64_t>(
        {static_cast<int64_t>(xSrc) + width, h.biWidth, xSrc + (ds.clip.right - destX)});
    // DIB rows (from the bottom) to draw; row r lands on buffer row top - r.
    const int64_t top = static_cast<int64_t>(ds.originY) + y + ySrc + height - 1;
    const int64_t r0 = std::max<int64_t>({static_cast<int64_t>(startScan), ySrc, top - ds.clip.bottom + 1});
    const int64_t r1 = std::min<int64_t>(
        {startScan + lines, static_cast<int64_t>(ySrc) + height, top - ds.clip.top + 1});

    if (c0 < c1 && r0 < r1) {
        const uint64_t stride = ((static_cast<uint64_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        const auto* base = static_cast<const uint8_t*>(bits);
        const int32_t n = static_cast<int32_t>(c1 - c0);
        const int32_t dx = static_cast<int32_t>(destX + (c0 - xSrc));
        for (int64_t r = r0; r < r1; ++r) {
            const uint8_t* srow = base + static_cast<uint64_t>(r - startScan) * stride;
            uint8_t* drow = ds.data + static_cast<size_t>(top - r) * ds.stride;
            convert(srow, c0, n, drow, dx, table, d);
        }
        if (!contextOf(hdc)->memory)
            noteDrawn(d, static_cast<int32_t>(top - r1 + 1), static_cast<int32_t>(top - r0 + 1));
    }
    if (!contextOf(hdc)->memory) ++d.drawCalls;
    return static_cast<int16_t>(std::min<int64_t>(lines, 32767));
}

}  // extern "C"
