/* Basic types of the 16-bit Windows stand-in: handles, far pointers and the
 * structures that cross the stand-in's interface. Written for C and C++. */
#ifndef WIN16_TYPES_H
#define WIN16_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define WIN16_API __attribute__((visibility("default")))
#else
#define WIN16_API
#endif

#ifdef __cplusplus
#define WIN16_BEGIN extern "C" {
#define WIN16_END }
#else
#define WIN16_BEGIN
#define WIN16_END
#endif

/* A far pointer: selector in the high word, offset in the low word. */
typedef uint32_t FarPtr;

typedef int16_t BOOL16;
typedef uint16_t HANDLE16;
typedef uint16_t HGLOBAL;
typedef uint16_t HWND;
typedef uint16_t HDC;
typedef uint16_t HGDIOBJ;
typedef uint16_t HBITMAP;
typedef uint16_t HPALETTE;
typedef uint16_t HBRUSH;
typedef int16_t HFILE;

#define FAR_SELECTOR(p) ((uint16_t)((uint32_t)(p) >> 16))
#define FAR_OFFSET(p) ((uint16_t)((uint32_t)(p)&0xFFFFu))
#define MAKE_FAR(sel, off) ((FarPtr)(((uint32_t)(uint16_t)(sel) << 16) | (uint16_t)(off)))

#pragma pack(push, 1)
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
} RGBQUAD;

/* A header followed by room for a full 256-entry colour table. */
typedef struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[256];
} BITMAPINFO;

typedef struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
} PALETTEENTRY;

/* palNumEntries entries follow the two words; palPalEntry is their start. */
typedef struct LOGPALETTE {
    uint16_t palVersion;
    uint16_t palNumEntries;
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE;
#pragma pack(pop)

#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define SRCCOPY 0x00CC0020u

#endif
