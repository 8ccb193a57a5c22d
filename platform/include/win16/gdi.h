/* Displays, device contexts, bitmaps, palettes and drawing (GDI, and the parts
 * of USER that hand out device contexts).
 *
 * A display has one colour mode: 4 (the 16 VGA colours), 8 (a 256-entry
 * system palette whose 20 static colours are fixed), 16 (5-6-5) or 24 bits,
 * and keeps its pixels in that mode's format. A window is a rectangle of a
 * display; drawing through its device context is clipped to it.
 *
 * Device-dependent bitmaps have their display's format, rows padded to an
 * even number of bytes: 4 bits packed two to a byte (high nibble first), one
 * byte per pixel (a system-palette index), two bytes (5-6-5, little-endian)
 * or three (blue, green, red). A memory device context takes the format of
 * the display of the context it was made compatible with.
 *
 * Unknown or stale handles make every call fail (0), never crash. */
#ifndef WIN16_GDI_H
#define WIN16_GDI_H

#include "types.h"

WIN16_BEGIN

typedef uint32_t COLORREF; /* 0x00BBGGRR */
#define RGB(r, g, b) ((COLORREF)((uint8_t)(r) | ((uint32_t)(uint8_t)(g) << 8) | ((uint32_t)(uint8_t)(b) << 16)))

/* SetBkMode */
#define TRANSPARENT 1
#define OPAQUE 2

/* GetStockObject */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define DEFAULT_PALETTE 15

/* GetDeviceCaps */
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define RASTERCAPS 38
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define RC_BITBLT 0x0001
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200

/* PALETTEENTRY peFlags */
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

/* --- calls the libraries make --- */
WIN16_API HDC GetDC(HWND wnd);
WIN16_API int16_t ReleaseDC(HWND wnd, HDC dc);
WIN16_API HDC CreateCompatibleDC(HDC dc);
WIN16_API BOOL16 DeleteDC(HDC dc);
/* Selects a bitmap into a memory context (or a brush); returns the object
 * selected before, 0 on failure. */
WIN16_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
WIN16_API BOOL16 DeleteObject(HGDIOBJ obj);
WIN16_API HGDIOBJ GetStockObject(int16_t object);
WIN16_API int16_t GetDeviceCaps(HDC dc, int16_t index);

WIN16_API HBITMAP CreateCompatibleBitmap(HDC dc, int16_t width, int16_t height);
/* A bitmap of the given bits per pixel (1 plane); bits may be NULL. */
WIN16_API HBITMAP CreateBitmap(int16_t width, int16_t height, uint8_t planes, uint8_t bitsPerPixel, const void* bits);
/* Copies up to count bytes into / out of the bitmap; returns bytes copied. */
WIN16_API int32_t SetBitmapBits(HBITMAP bm, uint32_t count, const void* bits);
WIN16_API int32_t GetBitmapBits(HBITMAP bm, int32_t count, void* bits);

WIN16_API HPALETTE CreatePalette(const LOGPALETTE* palette);
/* Returns the palette selected before (the default palette at first). */
WIN16_API HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL16 forceBackground);
/* On an 8-bit display puts the selected palette's colours into the system
 * palette (reusing exact matches, then free slots 10..245) and returns how
 * many entries it mapped; 0 on other displays. "Mapped" counts the entries
 * that took a system-palette slot of their own, as Windows counts them: a
 * palette realised again unchanged maps 0. A foreground realisation of a
 * palette other than the last foreground one first frees slots 10..245, so
 * its new colours fill them in order from 10; PC_NOCOLLAPSE (and
 * PC_RESERVED) entries take a free slot without looking for a match,
 * PC_EXPLICIT entries name a slot. Once no slot is free an entry maps to the
 * nearest colour present. */
WIN16_API uint16_t RealizePalette(HDC dc);

/* rop SRCCOPY only; other raster operations fail. */
WIN16_API BOOL16 BitBlt(HDC dst, int16_t x, int16_t y, int16_t width, int16_t height, HDC src, int16_t xSrc,
                        int16_t ySrc, uint32_t rop);
/* BI_RGB bottom-up DIBs of 4, 8 or 24 bits with DIB_RGB_COLORS. Scan line
 * startScan of the bits is the DIB's row startScan counted from the bottom.
 * Returns the number of scan lines set, 0 on failure. */
WIN16_API int16_t SetDIBitsToDevice(HDC dc, int16_t x, int16_t y, int16_t width, int16_t height, int16_t xSrc,
                                    int16_t ySrc, uint16_t startScan, uint16_t numScans, const void* bits,
                                    const BITMAPINFO* info, uint16_t colorUse);

/* Text in the system font (the only font): the text colour on the
 * background colour (OPAQUE) or on what is there (TRANSPARENT), y the top
 * of the line. Colours are the display's nearest. */
WIN16_API BOOL16 TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
/* Width (low word) and height of the text in the system font. */
WIN16_API uint32_t GetTextExtent(HDC dc, const char* text, int16_t count);
WIN16_API COLORREF SetTextColor(HDC dc, COLORREF colour);
WIN16_API COLORREF SetBkColor(HDC dc, COLORREF colour);
WIN16_API int16_t SetBkMode(HDC dc, int16_t mode);

/* --- host side --- */
/* bitsPerPixel 4, 8, 16 or 24; returns a display id, 0 on failure. The
 * display starts black. */
WIN16_API uint16_t Win16CreateDisplay(int16_t bitsPerPixel, int16_t width, int16_t height);
WIN16_API void Win16DestroyDisplay(uint16_t display);
WIN16_API int16_t Win16DisplayBits(uint16_t display);
/* The 256 system-palette entries of an 8-bit display; 1 on success. */
WIN16_API int Win16GetSystemPalette(uint16_t display, PALETTEENTRY* out256);

/* A window whose client area is the given rectangle of the display. */
WIN16_API HWND Win16CreateWindow(uint16_t display, int16_t x, int16_t y, int16_t width, int16_t height);
WIN16_API void Win16DestroyWindow(HWND wnd);
WIN16_API int Win16WindowSize(HWND wnd, int16_t* width, int16_t* height);
/* The window's client pixels as RGB triples, top row first; needs
 * 3 * width * height bytes. Returns 1 on success. */
WIN16_API int Win16SnapshotWindow(HWND wnd, uint8_t* rgb, uint32_t capacity);
/* Paints the window's client area (clipped to the display) with the
 * display's colour nearest to red, green, blue; 1 on success. */
WIN16_API int Win16FillWindow(HWND wnd, uint8_t red, uint8_t green, uint8_t blue);
/* How many BitBlt and SetDIBitsToDevice calls have drawn into windows of the
 * display (calls that failed are not counted). */
WIN16_API uint32_t Win16DrawCount(uint16_t display);

WIN16_END

#endif
