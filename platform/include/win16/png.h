/* PNG encoding for hosts: snapshots of displays, and any program's picture
 * files. A picture in memory becomes PNG bytes, handed to a sink in order;
 * how they reach a file is the caller's business.
 *
 * RGB and RGBA pictures of 256 colours or fewer (alpha counted) are written
 * as palette PNGs of 1, 2, 4 or 8 bits a pixel, with a tRNS chunk when a
 * colour is not opaque; RGBA pictures that are opaque throughout as RGB;
 * others as 8-bit RGB or RGBA, each row with the filter that makes it
 * smallest by the sum of its bytes' distances from zero. An INDEXED picture
 * keeps its palette as given. The data is compressed with libdeflate. */
#ifndef WIN16_PNG_H
#define WIN16_PNG_H

#include "types.h"

WIN16_BEGIN

enum {
    WIN16_PNG_RGB = 0,    /* 3 bytes a pixel: red, green, blue */
    WIN16_PNG_RGBA = 1,   /* 4 bytes a pixel: red, green, blue, alpha (not premultiplied) */
    WIN16_PNG_INDEXED = 2 /* 1 byte a pixel: an index into the palette */
};

/* The row filters of PNG, as a set (bit k for filter type k). */
enum {
    WIN16_PNG_FILTER_NONE = 1,
    WIN16_PNG_FILTER_SUB = 2,
    WIN16_PNG_FILTER_UP = 4,
    WIN16_PNG_FILTER_AVERAGE = 8,
    WIN16_PNG_FILTER_PAETH = 16,
    WIN16_PNG_FILTER_ALL = 31
};

typedef struct Win16PngPicture {
    uint32_t width, height; /* 1 to 2^31 - 1 each */
    uint32_t format;        /* WIN16_PNG_RGB, _RGBA or _INDEXED */
    const uint8_t* pixels;  /* rows from the top */
    size_t size;            /* bytes readable at pixels */
    size_t stride;          /* bytes from one row to the next; 0 when rows are packed */
    /* INDEXED: paletteCount (1 to 256) entries of red, green, blue, alpha.
     * A pixel whose index lies beyond them is opaque black. */
    const uint8_t* palette;
    uint32_t paletteCount;
    /* 0 for the defaults, chosen by measurement; else libdeflate's level
     * (1 fastest to 12 smallest) and the row filters true-colour rows may
     * take. Palette rows are never filtered. */
    int32_t level;
    uint32_t filters;
} Win16PngPicture;

/* Takes the next bytes of the PNG; returns 0 to stop the encoding. */
typedef int (*Win16PngSink)(void* context, const uint8_t* data, size_t size);

/* 1 when the whole PNG went to the sink. 0 when the sink stopped, or when
 * the picture is refused: no pixels, rows beyond size, a stride shorter
 * than a row, an unknown format, level or filter set, an INDEXED picture
 * without a palette or with more than 256 entries, or too large to encode
 * in memory; a refused picture sends nothing. */
WIN16_API int Win16EncodePng(const Win16PngPicture* picture, Win16PngSink sink, void* context);

WIN16_END

#endif
